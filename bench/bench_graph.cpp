#include "bench/bench_graph.h"

#include <algorithm>
#include <new>

CBenchGraph::CBenchGraph() {
  QorCreateFilterGraph(IID_IFilterGraph, reinterpret_cast<void**>(&m_pGraph));
  m_pGraph->QueryInterface(IID_IQorGraphControl, reinterpret_cast<void**>(&m_pControl));
  CGrowingFileSource::Create(IID_IBaseFilter, reinterpret_cast<void**>(&m_pSource));
  m_pSource->QueryInterface(IID_IQorFileSourceInfo, reinterpret_cast<void**>(&m_pSourceInfo));
  HRESULT hr = S_OK;
  m_pFilter = static_cast<CTimeshiftFilter*>(CTimeshiftFilter::CreateInstance(nullptr, &hr));
  m_pFilter->NonDelegatingAddRef();
  m_pGraph->AddFilter(m_pSource, L"Source");
  m_pGraph->AddFilter(m_pFilter, L"TimeShift");
}

CBenchGraph::~CBenchGraph() {
  m_pControl->Stop();
  for (CCountingSinkFilter* pSink : m_sinks) m_pGraph->RemoveFilter(pSink);
  m_pGraph->RemoveFilter(m_pFilter);
  m_pGraph->RemoveFilter(m_pSource);
  for (CCountingSinkFilter* pSink : m_sinks) pSink->Release();
  SafeRelease(m_pSourceInfo);
  SafeRelease(m_pSource);
  m_pFilter->Release();
  SafeRelease(m_pControl);
  SafeRelease(m_pGraph);
}

HRESULT CBenchGraph::Build(const std::wstring& path, bool bHold) {
  IFileSourceFilter* pLoad = nullptr;
  HRESULT hr = m_pSource->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pLoad));
  if (FAILED(hr)) return hr;
  hr = pLoad->Load(path.c_str(), nullptr);
  pLoad->Release();
  if (FAILED(hr)) return hr;
  IPin* pOutput = nullptr;
  hr = m_pSource->FindPin(L"Output", &pOutput);
  if (FAILED(hr)) return hr;
  hr = m_pGraph->ConnectDirect(pOutput, m_pFilter->GetInputPin(), nullptr);
  pOutput->Release();
  if (FAILED(hr)) return hr;

  const int cOutputs = m_pFilter->GetPinCount() - 1;
  for (int i = 0; i < cOutputs; ++i) {
    hr = S_OK;
    CCountingSinkFilter* pSink = new (std::nothrow) CCountingSinkFilter(&hr);
    if (pSink == nullptr) return E_OUTOFMEMORY;
    pSink->AddRef();
    m_sinks.push_back(pSink);
    if (FAILED(hr)) return hr;
    pSink->Pin().SetHold(bHold);
    const std::wstring name = L"Sink " + std::to_wstring(i);
    hr = m_pGraph->AddFilter(pSink, name.c_str());
    if (FAILED(hr)) return hr;
    hr = m_pGraph->ConnectDirect(m_pFilter->GetPin(i + 1), &pSink->Pin(), nullptr);
    if (FAILED(hr)) return hr;
  }
  return cOutputs > 0 ? S_OK : VFW_E_NOT_CONNECTED;
}

QOR_FILE_SOURCE_COUNTERS CBenchGraph::Counters() const {
  QOR_FILE_SOURCE_COUNTERS counters{};
  m_pSourceInfo->GetCounters(&counters);
  return counters;
}

std::wstring CBenchGraph::OutputName(int iOutput) const {
  PIN_INFO info{};
  IPin* pPin = m_pFilter->GetPin(iOutput + 1);
  if (pPin == nullptr || FAILED(pPin->QueryPinInfo(&info))) return L"";
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

int CBenchGraph::OutputIndex(const std::wstring& name) const {
  for (int i = 0; i < OutputCount(); ++i) {
    if (OutputName(i) == name) return i;
  }
  return -1;
}

IMediaSeeking* CBenchGraph::Seeking(int iOutput) const {
  IMediaSeeking* pSeeking = nullptr;
  IPin* pPin = m_pFilter->GetPin(iOutput + 1);
  if (pPin) pPin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
  return pSeeking;
}

LONGLONG CBenchGraph::Samples() const {
  LONGLONG total = 0;
  for (CCountingSinkFilter* pSink : m_sinks) total += pSink->Pin().Samples();
  return total;
}

LONGLONG CBenchGraph::Bytes() const {
  LONGLONG total = 0;
  for (CCountingSinkFilter* pSink : m_sinks) total += pSink->Pin().Bytes();
  return total;
}

CCountingInputPin::Clock::time_point CBenchGraph::LastReceive() const {
  CCountingInputPin::Clock::time_point last{};
  for (CCountingSinkFilter* pSink : m_sinks) last = std::max(last, pSink->Pin().LastReceive());
  return last;
}
