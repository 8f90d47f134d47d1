/*
 * Builds a source -> filter -> sink graph through COM and reads back what the sinks recorded.
 * Construction stores its first failure in m_hrCreated, and the connecting methods return that
 * code before touching the graph. ConnectInput comes first, then outputs are connected by index,
 * and m_sinks keeps one slot per output index, which the waits and Capture look up through Sink.
 * Pins are enumerated afresh on each call, so counts, names and indexes follow the filter's
 * present pin list. The free functions at the end work on a finished capture or wait on a sink's
 * counts since its last flush.
 */
#include "tests/support/test_graph.h"

#include <climits>

namespace qor_test {

namespace {

// The filter's pins of one direction, in pin order.
std::vector<CComRef<IPin>> Pins(IBaseFilter* pFilter, PIN_DIRECTION dir) {
  std::vector<CComRef<IPin>> pins;
  CComRef<IEnumPins> pEnum;
  if (pFilter == nullptr || FAILED(pFilter->EnumPins(pEnum.Receive()))) return pins;
  CComRef<IPin> pin;
  // Next gives S_OK only when it delivered the one pin asked for, so S_FALSE at the end and a
  // failure both end the loop.
  while (pEnum->Next(1, pin.Receive(), nullptr) == S_OK) {
    PIN_DIRECTION pinDir = PINDIR_INPUT;
    if (SUCCEEDED(pin->QueryDirection(&pinDir)) && pinDir == dir) pins.push_back(pin);
  }
  return pins;
}

// The filter's first input pin (empty if it has none).
CComRef<IPin> FirstInput(IBaseFilter* pFilter) {
  std::vector<CComRef<IPin>> inputs = Pins(pFilter, PINDIR_INPUT);
  return inputs.empty() ? CComRef<IPin>() : inputs.front();
}

}  // namespace

// Each step runs only if the one before it succeeded, so m_hrCreated ends as the first failure. A
// null filter or maker gives E_POINTER with m_graph still empty, which the destructor checks for.
CTestGraph::CTestGraph(IBaseFilter* pFilter, SourceMaker makeSource, LPCWSTR name)
    : m_makeSource(makeSource), m_filter(CComRef<IBaseFilter>::Share(pFilter)) {
  m_hrCreated = pFilter && makeSource ? QorCreateFilterGraph(IID_IFilterGraph, m_graph.ReceiveVoid()) : E_POINTER;
  if (SUCCEEDED(m_hrCreated)) m_hrCreated = m_graph.As(IID_IQorGraphControl, &m_control);
  if (SUCCEEDED(m_hrCreated)) m_hrCreated = AddSource();
  if (SUCCEEDED(m_hrCreated)) m_hrCreated = m_graph->AddFilter(pFilter, name);
}

CTestGraph::~CTestGraph() {
  if (!m_graph) return;
  // Streaming has to end before filters leave the graph. They then go from the sinks back to the
  // source.
  if (m_control) m_control->Stop();
  // RemoveSink empties a slot but never shrinks m_sinks, so the indexes stay valid through the
  // loop.
  for (int i = 0; i < static_cast<int>(m_sinks.size()); ++i) RemoveSink(i);
  if (m_filter) m_graph->RemoveFilter(m_filter.Get());
  if (m_source) m_graph->RemoveFilter(m_source.Get());
}

HRESULT CTestGraph::AddSource() {
  HRESULT hr = m_makeSource(IID_IBaseFilter, m_source.ReceiveVoid());
  if (SUCCEEDED(hr)) hr = m_source.As(IID_IQorFileSourceInfo, &m_sourceInfo);
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_source.Get(), L"Source");
  return hr;
}

HRESULT CTestGraph::NewSource() {
  if (FAILED(m_hrCreated)) return m_hrCreated;
  if (m_source) m_graph->RemoveFilter(m_source.Get());
  // Both references to the old source are dropped before AddSource fills them again.
  m_sourceInfo.Reset();
  m_source.Reset();
  return AddSource();
}

HRESULT CTestGraph::ConnectInput(const std::wstring& path, const AM_MEDIA_TYPE* pmt) {
  if (FAILED(m_hrCreated)) return m_hrCreated;
  CComRef<IFileSourceFilter> load;
  HRESULT hr = m_source.As(IID_IFileSourceFilter, &load);
  if (FAILED(hr)) return hr;
  hr = load->Load(path.c_str(), pmt);
  if (FAILED(hr)) return hr;
  // pmt describes the file and goes to Load alone; the pins are connected without a given type.
  return ReconnectInput();
}

HRESULT CTestGraph::ReconnectInput(const AM_MEDIA_TYPE* pmt) {
  if (FAILED(m_hrCreated)) return m_hrCreated;
  CComRef<IPin> output;
  HRESULT hr = m_source->FindPin(L"Output", output.Receive());
  if (FAILED(hr)) return hr;
  CComRef<IPin> input = FirstInput(m_filter.Get());
  if (!input) return VFW_E_NOT_FOUND;
  return m_graph->ConnectDirect(output.Get(), input.Get(), pmt);
}

HRESULT CTestGraph::DisconnectInput() {
  CComRef<IPin> input = FirstInput(m_filter.Get());
  if (!input) return VFW_E_NOT_FOUND;
  CComRef<IPin> peer;
  // Disconnect breaks only the side it is called on, so the peer is told as well. With no peer,
  // the result of the input's own Disconnect is still returned.
  if (SUCCEEDED(input->ConnectedTo(peer.Receive()))) peer->Disconnect();
  return input->Disconnect();
}

void CTestGraph::RemoveSink(int iOutput) {
  SinkSlot& slot = m_sinks[static_cast<size_t>(iOutput)];
  if (slot.filter) m_graph->RemoveFilter(slot.filter.Get());
  // Resetting the slot drops its references but keeps its place, so other outputs keep their
  // indexes.
  slot = SinkSlot();
}

HRESULT CTestGraph::ConnectOutputTo(int iOutput, IBaseFilter* pSink) {
  if (FAILED(m_hrCreated)) return m_hrCreated;
  if (iOutput < 0 || pSink == nullptr) return E_INVALIDARG;
  // Outputs may be connected in any order: connecting output 2 first grows the list to 3 and
  // leaves slots 0 and 1 empty.
  if (static_cast<int>(m_sinks.size()) <= iOutput) m_sinks.resize(static_cast<size_t>(iOutput) + 1);
  RemoveSink(iOutput);
  SinkSlot& slot = m_sinks[static_cast<size_t>(iOutput)];
  slot.filter = CComRef<IBaseFilter>::Share(pSink);
  // The result is not checked because a test's own sink may lack this interface. Sink then returns
  // null for that output, the waits return false, and Capture holds only the name.
  slot.filter.As(IID_IQorSinkControl, &slot.control);
  const std::wstring name = L"Sink " + std::to_wstring(iOutput);
  HRESULT hr = m_graph->AddFilter(pSink, name.c_str());
  if (FAILED(hr)) return hr;
  CComRef<IPin> input = FirstInput(pSink);
  if (!input) return VFW_E_NOT_FOUND;
  return m_graph->ConnectDirect(Output(iOutput), input.Get(), nullptr);
}

HRESULT CTestGraph::ConnectOutput(int iOutput, LONG releaseMode) {
  CComRef<IBaseFilter> sink;
  HRESULT hr = QorCreateSinkFilter(IID_IBaseFilter, sink.ReceiveVoid());
  if (FAILED(hr)) return hr;
  CComRef<IQorSinkControl> control;
  hr = sink.As(IID_IQorSinkControl, &control);
  if (FAILED(hr)) return hr;
  // The mode is set before the sink joins the graph, so it is in force from the first sample.
  control->SetReleaseMode(releaseMode);
  return ConnectOutputTo(iOutput, sink.Get());
}

HRESULT CTestGraph::ConnectOutputs(LONG releaseMode) {
  // The count is read again on each pass. The first failure ends the loop and leaves the earlier
  // outputs connected.
  for (int i = 0; i < OutputCount(); ++i) {
    HRESULT hr = ConnectOutput(i, releaseMode);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

QOR_FILE_SOURCE_COUNTERS CTestGraph::Counters() const {
  QOR_FILE_SOURCE_COUNTERS c{};
  if (m_sourceInfo) m_sourceInfo->GetCounters(&c);
  return c;
}

int CTestGraph::OutputCount() const { return static_cast<int>(Pins(m_filter.Get(), PINDIR_OUTPUT).size()); }

// The index counts outputs only: with an input followed by two outputs, index 1 is the filter's
// third pin.
IPin* CTestGraph::Output(int iOutput) const {
  const std::vector<CComRef<IPin>> outputs = Pins(m_filter.Get(), PINDIR_OUTPUT);
  if (iOutput < 0 || iOutput >= static_cast<int>(outputs.size())) return nullptr;
  // The filter keeps the pin while it is in its list.
  return outputs[static_cast<size_t>(iOutput)].Get();
}

std::wstring CTestGraph::OutputName(int iOutput) const {
  PIN_INFO info{};
  IPin* pin = Output(iOutput);
  if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) return L"";
  // QueryPinInfo hands out a reference on the filter, which the caller must release.
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

std::vector<std::wstring> CTestGraph::OutputNames() const {
  std::vector<std::wstring> names;
  for (int i = 0; i < OutputCount(); ++i) names.push_back(OutputName(i));
  return names;
}

int CTestGraph::OutputIndex(const std::wstring& name) const {
  for (int i = 0; i < OutputCount(); ++i) {
    if (OutputName(i) == name) return i;
  }
  return -1;
}

IQorSinkControl* CTestGraph::Sink(int iOutput) const {
  if (iOutput < 0 || static_cast<size_t>(iOutput) >= m_sinks.size()) return nullptr;
  return m_sinks[static_cast<size_t>(iOutput)].control.Get();
}

bool CTestGraph::WaitForSamples(int iOutput, LONG n, DWORD timeoutMs) const {
  IQorSinkControl* sink = Sink(iOutput);
  // Compared with S_OK rather than tested for success, so S_FALSE also counts as not reached.
  return sink && sink->WaitForSamples(n, timeoutMs) == S_OK;
}

bool CTestGraph::WaitForBytes(int iOutput, size_t cb, DWORD timeoutMs) const {
  IQorSinkControl* sink = Sink(iOutput);
  return sink && sink->WaitForBytes(static_cast<LONGLONG>(cb), timeoutMs) == S_OK;
}

PinCapture CTestGraph::Capture(int iOutput) const {
  PinCapture capture;
  capture.name = OutputName(iOutput);
  IQorSinkControl* sink = Sink(iOutput);
  if (sink == nullptr) return capture;
  LONG count = 0;
  // The count is taken once, so records that arrive during the loop are left for a later capture.
  sink->GetRecordCount(&count);
  for (LONG i = 0; i < count; ++i) {
    QOR_SINK_RECORD r{};
    if (FAILED(sink->GetRecord(i, &r))) break;
    capture.records.push_back(r);
    switch (r.kind) {
      case QOR_SINK_SAMPLE: {
        // The bytes are copied now because pbData may not outlive this call. Samples of 3 and 2
        // bytes give two entries in samples and 5 bytes in bytes.
        std::vector<uint8_t> b(r.pbData, r.pbData + r.lActualLength);
        capture.bytes.insert(capture.bytes.end(), b.begin(), b.end());
        capture.samples.push_back(std::move(b));
        // A sample without a time still adds an entry, which keeps starts and samples matched by
        // index.
        capture.starts.push_back(SUCCEEDED(r.hrTime) ? r.rtStart : INT64_MIN);
        break;
      }
      case QOR_SINK_END_OF_STREAM:
        ++capture.endOfStreams;
        break;
      case QOR_SINK_BEGIN_FLUSH:
        ++capture.beginFlushes;
        break;
      default:
        break;
    }
  }
  return capture;
}

CComRef<IMediaSeeking> CTestGraph::Seeking(int iOutput) const {
  CComRef<IMediaSeeking> seeking;
  IPin* pin = Output(iOutput);
  if (pin) pin->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid());
  return seeking;
}

HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start) {
  // Only the start moves; the stop position is left as it was.
  return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

std::vector<QOR_SINK_RECORD> AfterLastFlush(const PinCapture& capture) {
  size_t from = 0;
  for (size_t i = 0; i < capture.records.size(); ++i) {
    // The last end of flush wins. For sample, begin flush, end flush, sample, sample, from becomes
    // 3 and two samples are returned; without a flush it stays 0 and every sample counts.
    if (capture.records[i].kind == QOR_SINK_END_FLUSH) from = i + 1;
  }
  std::vector<QOR_SINK_RECORD> samples;
  for (size_t i = from; i < capture.records.size(); ++i) {
    if (capture.records[i].kind == QOR_SINK_SAMPLE) samples.push_back(capture.records[i]);
  }
  return samples;
}

REFERENCE_TIME FirstTime(const std::vector<QOR_SINK_RECORD>& samples) {
  for (const auto& r : samples) {
    if (SUCCEEDED(r.hrTime)) return r.rtStart;
  }
  return INT64_MIN;
}

bool WaitAfterFlush(const CTestGraph& graph, int iOutput, size_t n, DWORD timeoutMs) {
  IQorSinkControl* sink = graph.Sink(iOutput);
  // The sink counts in LONG, so a larger n is refused before the cast could change its value.
  if (sink == nullptr || n > static_cast<size_t>(LONG_MAX)) return false;
  return sink->WaitForSamplesAfterFlush(static_cast<LONG>(n), timeoutMs) == S_OK;
}

bool WaitForStampAfterFlush(const CTestGraph& graph, int iOutput, DWORD timeoutMs) {
  IQorSinkControl* sink = graph.Sink(iOutput);
  return sink && sink->WaitForStampedSamplesAfterFlush(1, timeoutMs) == S_OK;
}

}  // namespace qor_test
