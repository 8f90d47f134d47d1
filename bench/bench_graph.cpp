/*
 * Assembles the benchmark graph and merges its sinks' figures. Build must succeed before the graph
 * is run; it fills m_sinks in pin order, so an output's index also finds its sink. The totals read
 * each sink in turn while samples may still arrive, so they are no snapshot of one instant.
 */
#include "bench/bench_graph.h"

#include <algorithm>
#include <new>

#include "source/growing_file_source.h"
#include "timeshift/timeshift_filter.h"

namespace {

CComRef<IBaseFilter> NewTimeshiftFilter() {
  HRESULT hr = S_OK;
  CUnknown* pFilter = CTimeshiftFilter::CreateInstance(nullptr, &hr);
  return CComRef<IBaseFilter>::Share(static_cast<CTimeshiftFilter*>(pFilter));
}

}  // namespace

CBenchGraph::CBenchGraph() : m_graph(NewTimeshiftFilter().Get(), CGrowingFileSource::Create, L"TimeShift") {}

HRESULT CBenchGraph::Build(const std::wstring& path, bool bHold) {
  HRESULT hr = m_graph.ConnectInput(path);
  if (FAILED(hr)) return hr;
  const int cOutputs = m_graph.OutputCount();
  for (int i = 0; i < cOutputs; ++i) {
    hr = S_OK;
    CComRef<CCountingSinkFilter> pSink =
        CComRef<CCountingSinkFilter>::Share(new (std::nothrow) CCountingSinkFilter(&hr));
    if (!pSink) return E_OUTOFMEMORY;
    // Stored before the checks, so after a failure m_sinks can hold a sink that was never
    // connected.
    m_sinks.push_back(pSink);
    if (FAILED(hr)) return hr;
    pSink->Pin().SetHold(bHold);
    hr = m_graph.ConnectOutputTo(i, pSink.Get());
    if (FAILED(hr)) return hr;
  }
  return cOutputs > 0 ? S_OK : VFW_E_NOT_CONNECTED;
}

LONGLONG CBenchGraph::Samples() const {
  LONGLONG total = 0;
  for (const CComRef<CCountingSinkFilter>& pSink : m_sinks) total += pSink->Pin().Samples();
  return total;
}

LONGLONG CBenchGraph::Bytes() const {
  LONGLONG total = 0;
  for (const CComRef<CCountingSinkFilter>& pSink : m_sinks) total += pSink->Pin().Bytes();
  return total;
}

CCountingInputPin::Clock::time_point CBenchGraph::LastReceive() const {
  // Starts at the clock's epoch, which is also the result when no sink has received anything.
  CCountingInputPin::Clock::time_point last{};
  for (const CComRef<CCountingSinkFilter>& pSink : m_sinks) last = std::max(last, pSink->Pin().LastReceive());
  return last;
}
