// What the filter's tests share: the test graph around a CTimeshiftFilter
// (the module's growing-file source -> the filter -> one recording sink per
// output pin), the fixtures under tests/data, and what the parser alone
// makes of a file, which the graph must deliver.
#pragma once

#include <string>
#include <vector>

#include "source/growing_file_source.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "timeshift/timeshift_filter.h"
#include "tests/support/ps_builder.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_graph.h"

namespace qor_test {

// The path of a fixture under tests/data.
std::string DataPath(const std::string& relative);

// The test graph around a CTimeshiftFilter of its own, fed by the module's
// growing-file source made from its code.
class TimeshiftGraph : public CTestGraph {
 public:
  TimeshiftGraph() : TimeshiftGraph(NewFilter()) {}

  // The filter under test, as its class (borrowed: the graph holds it).
  CTimeshiftFilter* Filter() const { return m_pFilter; }

 private:
  static CComRef<CTimeshiftFilter> NewFilter();
  explicit TimeshiftGraph(const CComRef<CTimeshiftFilter>& filter)
      : CTestGraph(filter.Get(), CGrowingFileSource::Create, L"TimeShift"), m_pFilter(filter.Get()) {}

  CTimeshiftFilter* m_pFilter;  // the filter; CTestGraph holds its reference
};

// The elementary streams of a finished file as the parser alone splits it,
// every byte of it, fed in 64 KiB steps as the filter reads them: what the graph must
// deliver. Keyed by pin name; the times relative to the first PTS.
struct DirectSplit {
  std::vector<std::wstring> names;          // pin names in creation order
  std::vector<Bytes> bytes;                 // concatenated payloads per pin
  std::vector<std::vector<REFERENCE_TIME>> times;  // per pin, INT64_MIN for none
};
DirectSplit SplitDirectly(const Bytes& file);

}  // namespace qor_test
