/*
 * Creates the filter and the source by CLSID; CTestGraph receives NewSource as a function to call
 * for its source.
 */
#include "module_graph.h"

#include "source/source_guids.h"
#include "timeshift/timeshift_guids.h"

namespace module_test {

CComRef<IBaseFilter> CModuleGraph::NewFilter() {
  CComRef<IBaseFilter> filter;
  CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid());
  return filter;
}

HRESULT CModuleGraph::NewSource(REFIID riid, void** ppv) {
  return CoCreateInstance(CLSID_QorGrowingFileSource, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

CModuleGraph::CModuleGraph(const CComRef<IBaseFilter>& filter) : CTestGraph(filter.Get(), NewSource, L"TimeShift") {
  // If this query yields no interface, m_timeshift stays empty and Created() returns
  // E_NOINTERFACE.
  filter.As(IID_ITimeshiftControl, &m_timeshift);
}

}  // namespace module_test
