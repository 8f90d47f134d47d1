/*
 * Wires a playback chain from the module's growing-file source through its filter to caller-made
 * sinks, and forwards questions about progress to the interfaces gathered on the way. Create must
 * succeed first, then ConnectInput, whose connection makes the output pins that Outputs lists and
 * ConnectSink joins to a sink. Optional interfaces are tested before use, so the status queries
 * answer with neutral values where one is absent. Destruction stops the graph before taking it
 * apart.
 */
#include "host/graph/host_graph.h"

#include <algorithm>

#include <new>

#include "event_codes.h"
#include "file_source_interfaces.h"
#include "media_guids.h"
#include "seeking_interfaces.h"
#include "source/source_guids.h"
#include "timeshift/timeshift_guids.h"

std::wstring Widen(const std::string& text) {
  // UTF-8 to code points, as the source turns them back into UTF-8;
  // a byte that does not start a valid sequence stands for itself.
  std::wstring wide;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Counts the continuation bytes the lead byte announces. C0, C1 and F5 upwards start no UTF-8
    // sequence, so they get 0 like a stray continuation byte and are passed through singly.
    const int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // The bound also catches a sequence cut off by the end of the text, so the loop below never
    // reads past it.
    if (c < 0x80 || extra == 0 || i + static_cast<size_t>(extra) >= n) {
      wide.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // further bytes. For C3 A9, C3 leaves 3, and 3 << 6 | 0x29 gives 0xE9.
    unsigned long cp = c & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!valid) {
      // Only the lead byte is consumed here, so the bytes after it are examined again as possible
      // starts.
      wide.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    wide.push_back(static_cast<wchar_t>(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  // One character in, one byte out: text beyond ASCII becomes question marks and does not survive
  // a round trip through Widen.
  for (wchar_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

std::string PinName(IPin* pPin) {
  PIN_INFO info = {};
  if (FAILED(pPin->QueryPinInfo(&info))) return "";
  // QueryPinInfo hands out a counted reference to the owning filter; keeping it would leak the
  // filter.
  SafeRelease(info.pFilter);
  info.achName[MAX_PIN_NAME - 1] = L'\0';
  return Narrow(info.achName);
}

CHostGraph::~CHostGraph() {
  // Streaming has to end before filters are removed; they then go from the sinks up to the source.
  if (m_control) m_control->Stop();
  if (m_graph) {
    for (CComRef<IBaseFilter>& sink : m_sinks) m_graph->RemoveFilter(sink.Get());
    if (m_filter) m_graph->RemoveFilter(m_filter.Get());
    if (m_source) m_graph->RemoveFilter(m_source.Get());
  }
  m_sinks.clear();
  m_recording.Reset();
  m_info.Reset();
  m_timeshift.Reset();
  m_filter.Reset();
  m_sourceInfo.Reset();
  m_source.Reset();
  m_control.Reset();
  m_graph.Reset();
}

// Each step runs only if all before it succeeded, so the first failure is what comes back.
// Whatever was made by then stays in the members until the destructor.
HRESULT CHostGraph::Create() {
  HRESULT hr = QorCreateFilterGraph(IID_IFilterGraph, m_graph.ReceiveVoid());
  if (SUCCEEDED(hr)) hr = m_graph.As(IID_IQorGraphControl, &m_control);
  if (SUCCEEDED(hr)) hr = m_module.CreateInstance(CLSID_QorGrowingFileSource, IID_IBaseFilter, m_source.ReceiveVoid());
  if (SUCCEEDED(hr)) hr = m_source.As(IID_IQorFileSourceInfo, &m_sourceInfo);
  if (SUCCEEDED(hr)) hr = m_module.CreateInstance(CLSID_QorMpegTimeshift, IID_IBaseFilter, m_filter.ReceiveVoid());
  if (SUCCEEDED(hr)) hr = m_filter.As(IID_ITimeshiftControl, &m_timeshift);
  if (SUCCEEDED(hr)) hr = m_filter.As(IID_ITimeshiftInfo, &m_info);
  // A module of before the interface plays on as it did: its last packet waits.
  if (SUCCEEDED(hr) && FAILED(m_filter.As(IID_ITimeshiftRecording, &m_recording))) m_recording.Reset();
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_source.Get(), L"Qor Growing File Source");
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_filter.Get(), L"Qor MPEG TimeShift");
  return hr;
}

HRESULT CHostGraph::ConnectInput(const std::string& path) {
  CComRef<IFileSourceFilter> load;
  HRESULT hr = m_source.As(IID_IFileSourceFilter, &load);
  if (FAILED(hr)) return hr;
  // The file must be loaded before the pins are connected, because connecting makes the filter
  // probe it.
  hr = load->Load(Widen(path).c_str(), nullptr);
  if (FAILED(hr)) return hr;
  CComRef<IPin> output, input;
  hr = m_source->FindPin(L"Output", output.Receive());
  if (SUCCEEDED(hr)) hr = m_filter->FindPin(L"Input", input.Receive());
  // A complete type, so that the filter's own answer (its probe refusing
  // the file) comes back rather than "no acceptable types".
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Stream);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
  mt.SetFormatType(&FORMAT_None);
  if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(output.Get(), input.Get(), &mt);
  return hr;
}

// Leaves pIdentity untouched on failure. The result has the type CRecordingFile::Identity fills,
// so the two can be compared.
bool CHostGraph::SourceFile(FileIdentity* pIdentity) const {
  if (!m_sourceInfo) return false;
  ULONGLONG volume = 0, file = 0;
  if (FAILED(m_sourceInfo->GetFileIdentity(&volume, &file))) return false;
  pIdentity->volume = volume;
  pIdentity->file = file;
  return true;
}

std::vector<HostOutputPin> CHostGraph::Outputs() const {
  std::vector<HostOutputPin> outputs;
  CComRef<IEnumPins> pins;
  if (FAILED(m_filter->EnumPins(pins.Receive()))) return outputs;
  CComRef<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
    HostOutputPin output;
    // Counts output pins only: with pins Input, A, B, A gets 0 and B gets 1.
    output.index = static_cast<int>(outputs.size());
    output.name = PinName(pin.Get());
    output.pin = pin;
    CComRef<IEnumMediaTypes> types;
    if (SUCCEEDED(pin->EnumMediaTypes(types.Receive()))) {
      AM_MEDIA_TYPE* pmt = nullptr;
      while (types->Next(1, &pmt, nullptr) == S_OK && pmt != nullptr) {
        output.types.emplace_back(*pmt);
        // The enumerator passes ownership of each type to the caller, so it is freed once its
        // entry is built.
        DeleteMediaType(pmt);
        pmt = nullptr;
      }
    }
    outputs.push_back(std::move(output));
  }
  return outputs;
}

HRESULT CHostGraph::ConnectSink(const HostOutputPin& output, const CMediaType& mt, IBaseFilter* pSink) {
  if (pSink == nullptr) return E_POINTER;
  CComRef<IBaseFilter> sink = CComRef<IBaseFilter>::Share(pSink);
  const std::wstring name = L"Sink " + std::to_wstring(output.index) + L" " + Widen(output.name);
  HRESULT hr = m_graph->AddFilter(sink.Get(), name.c_str());
  if (FAILED(hr)) return hr;
  // Recorded before connecting, so that the destructor also removes a sink whose connection
  // failed.
  m_sinks.push_back(sink);
  CComRef<IPin> input;
  hr = sink->FindPin(L"Input", input.Receive());
  if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(output.pin.Get(), input.Get(), &mt);
  return hr;
}

HRESULT CHostGraph::Seek(IPin* pPin, REFERENCE_TIME rtStart) {
  CComRef<IMediaSeeking> seeking;
  HRESULT hr = pPin->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid());
  if (FAILED(hr)) return hr;
  // SetPositions takes a pointer it may write through, hence the local copy. The unit is 100 ns,
  // so 20 seconds is 200000000; the stop position is left alone.
  LONGLONG llStart = rtStart;
  return seeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// Compares with S_OK exactly, so another success code such as S_FALSE also counts as not told.
bool CHostGraph::SetRecordingFinished() { return m_recording && m_recording->SetRecordingFinished() == S_OK; }

TIMESHIFT_READER_STATUS CHostGraph::ReaderStatus() const {
  // Without the interface the status stays zeroed, which CRunEndCheck::HandedEverything reads as
  // not at the end.
  TIMESHIFT_READER_STATUS status = {};
  if (m_info) m_info->GetReaderStatus(&status);
  return status;
}

std::vector<TIMESHIFT_STREAM> CHostGraph::MetStreams() const {
  LONG count = 0;
  std::vector<TIMESHIFT_STREAM> streams;
  // The first call, with no buffer, only asks for the count.
  if (!m_info || FAILED(m_info->GetStreams(0, nullptr, &count)) || count <= 0) return streams;
  streams.resize(static_cast<size_t>(count));
  // More may have been met between the two calls: the second one says how
  // many it filled.
  if (FAILED(m_info->GetStreams(count, streams.data(), &count))) return {};
  // If 3 were announced and the second call says 5, the 3 that fit are kept; if it says 2, the
  // list shrinks to 2.
  streams.resize(std::min(streams.size(), static_cast<size_t>(count)));
  return streams;
}

TIMESHIFT_SEEK_STATUS CHostGraph::SeekStatus() const {
  TIMESHIFT_SEEK_STATUS status = {};
  status.llPosition = -1;
  if (m_info && FAILED(m_info->GetSeekStatus(&status))) {
    // A failed call may have filled part of the structure, so it is built afresh; -1 keeps "no
    // position" apart from position 0.
    status = TIMESHIFT_SEEK_STATUS{};
    status.llPosition = -1;
  }
  return status;
}

// False alone is ambiguous: pbKnown tells a busy queue from a filter that cannot answer.
bool CHostGraph::DeliveryIdle(bool* pbKnown) const {
  BOOL bIdle = FALSE;
  *pbKnown = m_info && SUCCEEDED(m_info->IsDeliveryIdle(&bIdle));
  return *pbKnown && bIdle;
}

QOR_FILE_SOURCE_COUNTERS CHostGraph::Counters() const {
  QOR_FILE_SOURCE_COUNTERS counters = {};
  if (m_sourceInfo) m_sourceInfo->GetCounters(&counters);
  return counters;
}

void CHostGraph::ResetCounters() {
  if (m_sourceInfo) m_sourceInfo->ResetCounters();
}

LONG CHostGraph::EventCount() const {
  LONG cEvents = 0;
  if (!m_control || FAILED(m_control->GetEventCount(&cEvents))) return 0;
  return cEvents;
}

bool CHostGraph::FindErrorAbort(HRESULT* phr, LONG cEvents) const {
  const LONG cRecorded = EventCount();
  // With 4 events recorded, -1 and 9 both become 4, while 2 stays 2. Without m_control the count
  // is 0, so the loop never dereferences it.
  if (cEvents < 0 || cEvents > cRecorded) cEvents = cRecorded;
  for (LONG i = 0; i < cEvents; ++i) {
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    if (SUCCEEDED(m_control->GetEvent(i, &code, &param1, &param2)) && code == EC_ERRORABORT) {
      *phr = static_cast<HRESULT>(param1);
      return true;
    }
  }
  return false;
}
