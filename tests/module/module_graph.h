// A host's graph around the filter from the module, built through COM
// interfaces only: the module's growing-file source -> the filter -> one
// sink per output pin. Both come from CoCreateInstance, so the module must
// be registered first.
#pragma once

#include <string>

#include "platform/base/com_ref.h"
#include "tests/support/test_graph.h"
#include "timeshift/timeshift_control.h"

namespace module_test {

class CModuleGraph : public qor_test::CTestGraph {
 public:
  CModuleGraph() : CModuleGraph(NewFilter()) {}

  // S_OK once the filter, its control, the graph and the source exist.
  HRESULT Created() const { return m_timeshift ? CTestGraph::Created() : E_NOINTERFACE; }
  // The filter's control surface (borrowed: the graph holds it).
  ITimeshiftControl* Control() const { return m_timeshift.Get(); }
  // Waits until the sink of the first output named `name` has n samples.
  bool WaitForSamples(const std::wstring& name, LONG n) const {
    // Generous: a loaded machine under a sanitizer is slow, and the wait
    // ends as soon as the samples are there.
    return CTestGraph::WaitForSamples(OutputIndex(name), n, 60000);
  }

 private:
  static CComRef<IBaseFilter> NewFilter();
  // The module's growing-file source, from CoCreateInstance.
  static HRESULT NewSource(REFIID riid, void** ppv);
  explicit CModuleGraph(const CComRef<IBaseFilter>& filter);

  CComRef<ITimeshiftControl> m_timeshift;  // the filter's control
};

}  // namespace module_test
