#include "tests/windows/wine_graph.h"

#include <new>

#include "file_source_interfaces.h"
#include "media_guids.h"
#include "seeking_interfaces.h"
#include "timeshift/timeshift_guids.h"

IPin* FindPin(IBaseFilter* pFilter, PIN_DIRECTION direction) {
  IEnumPins* pEnum = nullptr;
  if (pFilter == nullptr || FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
  IPin* pFound = nullptr;
  IPin* pPin = nullptr;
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

size_t AfterLastFlush(const std::vector<CaptureRecord>& records) {
  size_t from = 0;
  for (size_t i = 0; i < records.size(); ++i) {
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
    if (pSink) pSink->Release();
  }
  m_sinks.clear();
}

HRESULT CWineGraph::Create() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) return hr;
  hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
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
    m_pSource = pSource;
    m_pSource->AddRef();
  }
  pSource->Release();
  return hr;
}

HRESULT CWineGraph::ConnectInput() {
  IPin* pOut = FindPin(m_pSource, PINDIR_OUTPUT);
  IPin* pIn = FindPin(m_pFilter, PINDIR_INPUT);
  HRESULT hr = (pOut && pIn) ? m_pGraph->ConnectDirect(pOut, pIn, nullptr) : E_UNEXPECTED;
  SafeRelease(pOut);
  SafeRelease(pIn);
  if (FAILED(hr)) return hr;
  return ListOutputs();
}

HRESULT CWineGraph::ListOutputs() {
  ReleaseOutputs();
  IEnumPins* pEnum = nullptr;
  HRESULT hr = m_pFilter->EnumPins(&pEnum);
  if (FAILED(hr)) return hr;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) {
      m_outputs.push_back(pPin);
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
    m_sinks[i] = pSink;
    if (FAILED(hr)) return hr;
    const std::wstring name = L"Sink " + std::to_wstring(i);
    hr = m_pGraph->AddFilter(pSink, name.c_str());
    if (FAILED(hr)) return hr;
    IPin* pIn = FindPin(pSink, PINDIR_INPUT);
    hr = pIn ? m_pGraph->ConnectDirect(m_outputs[i], pIn, nullptr) : E_UNEXPECTED;
    SafeRelease(pIn);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CWineGraph::Run() { return m_pControl ? m_pControl->Run() : E_UNEXPECTED; }

HRESULT CWineGraph::Stop() { return m_pControl ? m_pControl->Stop() : E_UNEXPECTED; }

HRESULT CWineGraph::SeekOnceDelivering(int i, REFERENCE_TIME rtStart, DWORD dwTimeoutMs) {
  if (Sink(i) == nullptr) return E_UNEXPECTED;
  if (!Sink(i)->WaitForSamples(1, dwTimeoutMs)) return VFW_E_TIMEOUT;
  IMediaSeeking* pSeeking = nullptr;
  HRESULT hr = Output(i)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
  if (FAILED(hr)) return hr;
  hr = pSeeking->SetPositions(&rtStart, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  pSeeking->Release();
  return hr;
}

bool CWineGraph::HadEvent(long lEventCode, LONG_PTR* plParam1) {
  long code = 0;
  LONG_PTR param1 = 0, param2 = 0;
  while (m_pEvents && m_pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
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
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
  }
  const std::vector<CaptureRecord> records = Sink(i) ? Sink(i)->Records() : std::vector<CaptureRecord>();
  for (size_t r = firstRecord; r < records.size() && summary.samples < maxSamples; ++r) {
    const CaptureRecord& c = records[r];
    if (c.kind != CaptureRecord::kSample) continue;
    SummarizeSample(c.data.data(), c.data.size(), c.hrTime, c.rtStart, c.rtStop, c.bSyncPoint, c.bDiscontinuity,
                    &summary);
  }
  return summary;
}
