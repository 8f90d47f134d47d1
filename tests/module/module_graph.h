// A host's graph around the filter from the module, built through COM
// interfaces only: the module's growing-file source -> the filter -> one
// sink per output pin. Both come from CoCreateInstance, so the module must
// be registered first.
#pragma once

#include <string>
#include <vector>

#include "file_source_interfaces.h"
#include "filter_interfaces.h"
#include "platform/system/system_objects.h"
#include "timeshift/timeshift_control.h"

namespace module_test {

class CModuleGraph {
 public:
  CModuleGraph();
  ~CModuleGraph();
  CModuleGraph(const CModuleGraph&) = delete;
  CModuleGraph& operator=(const CModuleGraph&) = delete;

  // S_OK once the graph, the source and the filter exist.
  HRESULT Created() const { return m_hrCreated; }
  // Loads the file into the source and connects the source to the filter.
  HRESULT ConnectInput(const std::string& path);
  // Connects every output pin the filter has now to a sink of its own.
  HRESULT ConnectOutputs();
  HRESULT Run() { return m_control->Run(); }
  HRESULT Stop() { return m_control->Stop(); }

  IBaseFilter* Filter() const { return m_filter; }
  ITimeshiftControl* Control() const { return m_timeshift; }
  IBaseFilter* Source() const { return m_source; }
  // The names of the filter's output pins, in pin order.
  std::vector<std::wstring> OutputNames() const;
  // Waits until the sink of the first output named `name` has n samples.
  bool WaitForSamples(const std::wstring& name, LONG n) const;

 private:
  // The filter's output pins, each with one reference.
  std::vector<IPin*> Outputs() const;

  HRESULT m_hrCreated = E_FAIL;               // what building the graph gave
  IFilterGraph* m_graph = nullptr;            // one reference
  IQorGraphControl* m_control = nullptr;      // one reference
  IBaseFilter* m_source = nullptr;            // one reference
  IBaseFilter* m_filter = nullptr;            // one reference
  ITimeshiftControl* m_timeshift = nullptr;   // the filter's control; one reference
  std::vector<IBaseFilter*> m_sinks;          // one reference each
  std::vector<std::wstring> m_sinkPins;       // the output each sink is connected to
};

}  // namespace module_test
