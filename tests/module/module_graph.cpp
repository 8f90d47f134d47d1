#include "module_graph.h"

#include "timeshift/timeshift_guids.h"

namespace module_test {

CComRef<IBaseFilter> CModuleGraph::NewFilter() {
  CComRef<IBaseFilter> filter;
  CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid());
  return filter;
}

CModuleGraph::CModuleGraph(const CComRef<IBaseFilter>& filter) : CTestGraph(filter.Get(), L"TimeShift") {
  filter.As(IID_ITimeshiftControl, &m_timeshift);
}

}  // namespace module_test
