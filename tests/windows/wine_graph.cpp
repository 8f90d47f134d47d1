/*
 * Drives a filter graph for the tests: creates the manager and filters, joins them pin to pin,
 * runs the graph, and turns what the sinks captured into summaries to compare with reference
 * lines. The order of calls matters: Create, then AddFileSource and ConnectInput, which lists the
 * filter's outputs, then ConnectOutputs to put a sink on them, then Run. Outputs and sinks sit in
 * two vectors sharing one index, which the per-output methods take. Methods return the first
 * failing HRESULT and leave what was made so far to the destructor.
 */
#include "tests/windows/wine_graph.h"

#include <gtest/gtest.h>

#include <new>

#include "file_source_interfaces.h"
#include "media_guids.h"
#include "seeking_interfaces.h"
#include "tests/windows/reference_data.h"
#include "timeshift/timeshift_guids.h"

IPin* FindPin(IBaseFilter* pFilter, PIN_DIRECTION direction) {
  IEnumPins* pEnum = nullptr;
  if (pFilter == nullptr || FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
  IPin* pFound = nullptr;
  IPin* pPin = nullptr;
  // Next hands out each pin with a reference. The match keeps it for the caller and the others
  // give it back; testing pFound first stops the loop before another pin is fetched over it.
  while (pFound == nullptr && pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == direction) {
      pFound = pPin;
    } else {
      pPin->Release();
    }
  }
  pEnum->Release();
  return pFound;
}

namespace {

// The output pin to the first input pin of pDown, directly.
HRESULT ConnectPins(IGraphBuilder* pGraph, IPin* pOut, IBaseFilter* pDown) {
  IPin* pIn = FindPin(pDown, PINDIR_INPUT);
  // A null pDown or one without an input pin leaves pIn null, so callers may pass the result of a
  // failed lookup and get E_UNEXPECTED.
  HRESULT hr = (pGraph && pOut && pIn) ? pGraph->ConnectDirect(pOut, pIn, nullptr) : E_UNEXPECTED;
  SafeRelease(pIn);
  return hr;
}

}  // namespace

size_t AfterLastFlush(const std::vector<CaptureRecord>& records) {
  size_t from = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    // For sample, end of flush, sample, sample this gives 2, and SamplesFrom(records, 2) then
    // counts 2. When the flush is the last record the result equals the size, and the count is 0.
    if (records[i].kind == CaptureRecord::kEndFlush) from = i + 1;
  }
  return from;
}

size_t SamplesFrom(const std::vector<CaptureRecord>& records, size_t firstRecord) {
  size_t n = 0;
  for (size_t i = firstRecord; i < records.size(); ++i) n += records[i].kind == CaptureRecord::kSample;
  return n;
}

CWineGraph::~CWineGraph() {
  // Streaming has to end before the pins and sinks it uses are let go. m_pControl is null when the
  // manager was never made.
  if (m_pControl) m_pControl->Stop();
  ReleaseOutputs();
  SafeRelease(m_pFilter);
  SafeRelease(m_pSource);
  SafeRelease(m_pEvents);
  SafeRelease(m_pControl);
  SafeRelease(m_pGraph);
}

void CWineGraph::ReleaseOutputs() {
  for (IPin* pPin : m_outputs) pPin->Release();
  m_outputs.clear();
  for (CCaptureSinkFilter* pSink : m_sinks) {
    // A slot stays null when ConnectOutputs did not reach that output or another filter was put
    // behind it.
    if (pSink) pSink->Release();
  }
  m_sinks.clear();
}

HRESULT CWineGraph::CreateManager() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) return hr;
  return m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
}

HRESULT CWineGraph::Create() {
  HRESULT hr = CreateManager();
  if (FAILED(hr)) return hr;
  hr = m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvents));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&m_pFilter));
  if (FAILED(hr)) return hr;
  return m_pGraph->AddFilter(m_pFilter, L"Qor MPEG TimeShift");
}

HRESULT CWineGraph::AddFileSource(REFCLSID clsid, const std::wstring& path) {
  if (m_pGraph == nullptr || m_pSource != nullptr) return E_UNEXPECTED;
  IBaseFilter* pSource = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pSource));
  if (FAILED(hr)) return hr;
  IFileSourceFilter* pLoad = nullptr;
  hr = pSource->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pLoad));
  if (SUCCEEDED(hr)) {
    hr = pLoad->Load(path.c_str(), nullptr);
    pLoad->Release();
  }
  if (SUCCEEDED(hr)) hr = m_pGraph->AddFilter(pSource, L"Source");
  if (SUCCEEDED(hr)) {
    // Kept only once loading and adding have both worked. After a failure m_pSource stays null, so
    // the call may be repeated, and ConnectInput answers E_UNEXPECTED.
    m_pSource = pSource;
    m_pSource->AddRef();
  }
  pSource->Release();
  return hr;
}

HRESULT CWineGraph::ConnectInput() {
  HRESULT hr = Connect(m_pSource, m_pFilter);
  if (FAILED(hr)) return hr;
  return ListOutputs();
}

HRESULT CWineGraph::Open(const std::wstring& path) {
  HRESULT hr = Create();
  if (SUCCEEDED(hr)) hr = AddFileSource(CLSID_AsyncReader, path);
  if (SUCCEEDED(hr)) hr = ConnectInput();
  return hr;
}

HRESULT CWineGraph::ListOutputs() {
  // Drops the pins and sinks of an earlier listing, so indices obtained before a new ConnectInput
  // no longer hold.
  ReleaseOutputs();
  IEnumPins* pEnum = nullptr;
  HRESULT hr = m_pFilter->EnumPins(&pEnum);
  if (FAILED(hr)) return hr;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) {
      m_outputs.push_back(pPin);
      // Pushed together with the pin to keep both vectors the same length; Sink(i) is null until
      // ConnectOutputs fills the slot.
      m_sinks.push_back(nullptr);
    } else {
      pPin->Release();
    }
  }
  pEnum->Release();
  return S_OK;
}

HRESULT CWineGraph::ConnectOutputs() {
  for (size_t i = 0; i < m_outputs.size(); ++i) {
    HRESULT hr = S_OK;
    CCaptureSinkFilter* pSink = new (std::nothrow) CCaptureSinkFilter(&hr);
    if (pSink == nullptr) return E_OUTOFMEMORY;
    pSink->AddRef();
    // Stored before hr is looked at, so that ReleaseOutputs gives back the reference on every
    // failure path below.
    m_sinks[i] = pSink;
    if (FAILED(hr)) return hr;
    const std::wstring name = L"Sink " + std::to_wstring(i);
    hr = m_pGraph->AddFilter(pSink, name.c_str());
    if (FAILED(hr)) return hr;
    hr = ConnectPins(m_pGraph, m_outputs[i], pSink);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CWineGraph::Add(IBaseFilter* pFilter, const wchar_t* pszName) {
  return m_pGraph ? m_pGraph->AddFilter(pFilter, pszName) : E_UNEXPECTED;
}

HRESULT CWineGraph::ConnectOutputTo(int i, IBaseFilter* pDown) {
  // Output(i) indexes the vector unchecked, hence the range test. The sink slot is not filled
  // here, so Summary(i) then reports the connection's type without samples.
  if (i < 0 || i >= OutputCount()) return E_INVALIDARG;
  return ConnectPins(m_pGraph, Output(i), pDown);
}

HRESULT CWineGraph::AddBehind(const std::wstring& pinName, IBaseFilter* pDown, const wchar_t* pszName) {
  // Looked up before anything is added: an unknown name leaves the graph unchanged.
  const int i = OutputIndex(pinName);
  if (i < 0) return E_INVALIDARG;
  HRESULT hr = Add(pDown, pszName);
  return SUCCEEDED(hr) ? ConnectOutputTo(i, pDown) : hr;
}

HRESULT CWineGraph::Connect(IBaseFilter* pUp, IBaseFilter* pDown) {
  IPin* pOut = FindPin(pUp, PINDIR_OUTPUT);
  HRESULT hr = ConnectPins(m_pGraph, pOut, pDown);
  SafeRelease(pOut);
  return hr;
}

HRESULT CWineGraph::UseNoClock() {
  IMediaFilter* pMediaFilter = nullptr;
  HRESULT hr = m_pGraph ? m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter))
                        : E_UNEXPECTED;
  if (FAILED(hr)) return hr;
  hr = pMediaFilter->SetSyncSource(nullptr);
  pMediaFilter->Release();
  return hr;
}

HRESULT CWineGraph::Pause() { return m_pControl ? m_pControl->Pause() : E_UNEXPECTED; }

int CWineGraph::CountEvents(long lEventCode) {
  IMediaEvent* pEvent = nullptr;
  // Queried here rather than taken from m_pEvents, which Create alone sets, so counting also works
  // after CreateManager by itself.
  if (m_pGraph == nullptr || FAILED(m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent)))) {
    return -1;
  }
  int n = 0;
  long lCode = 0;
  LONG_PTR lParam1 = 0, lParam2 = 0;
  // The zero timeout takes only what is already queued. Events of other codes are removed too, so
  // HadEvent will not find them afterwards.
  while (pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK) {
    n += lCode == lEventCode;
    pEvent->FreeEventParams(lCode, lParam1, lParam2);
  }
  pEvent->Release();
  return n;
}

HRESULT CWineGraph::Run() { return m_pControl ? m_pControl->Run() : E_UNEXPECTED; }

HRESULT CWineGraph::Stop() { return m_pControl ? m_pControl->Stop() : E_UNEXPECTED; }

HRESULT CWineGraph::SeekOnceDelivering(int i, REFERENCE_TIME rtStart, DWORD dwTimeoutMs) {
  if (Sink(i) == nullptr) return E_UNEXPECTED;
  if (!Sink(i)->WaitForSamples(1, dwTimeoutMs)) return VFW_E_TIMEOUT;
  IMediaSeeking* pSeeking = nullptr;
  HRESULT hr = Output(i)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
  if (FAILED(hr)) return hr;
  // Only the start moves; AM_SEEKING_NoPositioning leaves the stop position as it was.
  hr = pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  pSeeking->Release();
  return hr;
}

bool CWineGraph::HadEvent(long lEventCode, LONG_PTR* plParam1) {
  long code = 0;
  LONG_PTR param1 = 0, param2 = 0;
  while (m_pEvents && m_pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    // Every event is logged, whatever its code, so asking about one code does not lose another for
    // a later call. FreeEventParams follows, so a logged parameter is of use only as a plain
    // number, not as a string or interface.
    m_events.emplace_back(code, param1);
    m_pEvents->FreeEventParams(code, param1, param2);
  }
  for (const auto& event : m_events) {
    if (event.first != lEventCode) continue;
    if (plParam1) *plParam1 = event.second;
    return true;
  }
  return false;
}

std::wstring CWineGraph::OutputName(int i) const {
  PIN_INFO info = {};
  if (FAILED(Output(i)->QueryPinInfo(&info))) return L"";
  // QueryPinInfo returns the owning filter with a reference, which would otherwise keep the filter
  // alive.
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

int CWineGraph::OutputIndex(const std::wstring& name) const {
  for (int i = 0; i < OutputCount(); ++i) {
    if (OutputName(i) == name) return i;
  }
  return -1;
}

StreamSummary CWineGraph::Summary(int i, size_t firstRecord, size_t maxSamples) const {
  StreamSummary summary;
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(Output(i)->ConnectionMediaType(&mt))) {
    SummarizeType(OutputName(i).c_str(), mt, &summary);
    // The format block and pUnk belong to the caller after ConnectionMediaType, and are freed once
    // SummarizeType has read them. An unconnected pin fails the call and leaves the type part at
    // its defaults.
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
  }
  const std::vector<CaptureRecord> records = Sink(i) ? Sink(i)->Records() : std::vector<CaptureRecord>();
  // firstRecord counts records of every kind, while maxSamples counts samples only: an index from
  // AfterLastFlush fits the first.
  for (size_t r = firstRecord; r < records.size() && summary.samples < maxSamples; ++r) {
    const CaptureRecord& c = records[r];
    if (c.kind != CaptureRecord::kSample) continue;
    SummarizeSample(c.data.data(), c.data.size(), c.hrTime, c.rtStart, c.rtStop, c.bSyncPoint, c.bDiscontinuity,
                    &summary);
  }
  return summary;
}

void StopAndExpectReference(CWineGraph& graph, const std::vector<std::string>& expected, DWORD waitMs) {
  // Equal counts keep the indexing of expected in range below. A failed ASSERT leaves only this
  // function, so the calling test goes on.
  ASSERT_EQ(expected.size(), static_cast<size_t>(graph.OutputCount()));
  for (int i = 0; i < graph.OutputCount(); ++i) {
    // The limit applies to each output in turn: three outputs at 60000 ms may take three minutes.
    // A timeout does not end the function, so the comparison still shows what arrived.
    EXPECT_TRUE(graph.Sink(i)->WaitForSamples(ReferenceSampleCount(expected[static_cast<size_t>(i)]), waitMs)) << i;
  }
  // Stopped before the summaries are read, so that the streaming threads add no more records while
  // outputs are compared.
  ASSERT_EQ(S_OK, graph.Stop());
  for (int i = 0; i < graph.OutputCount(); ++i) {
    EXPECT_EQ(expected[static_cast<size_t>(i)], FormatSummary(graph.Summary(i))) << i;
  }
}
