// CBenchGraph: the graph a player builds around the filter, for benchmarks:
// the module's growing-file source -> CTimeshiftFilter -> one
// CCountingSinkFilter per output pin (the test graph, with sinks that only
// count).
#pragma once

#include <string>
#include <vector>

#include "bench/counting_sink_filter.h"
#include "platform/base/com_ref.h"
#include "tests/support/test_graph.h"

class CBenchGraph {
 public:
  CBenchGraph();
  CBenchGraph(const CBenchGraph&) = delete;
  CBenchGraph& operator=(const CBenchGraph&) = delete;

  // Opens the file, connects the source to the filter and every output pin
  // to a sink of its own; bHold: the sinks hold while paused, as renderers do.
  HRESULT Build(const std::wstring& path, bool bHold);

  HRESULT Run() { return m_graph.Run(); }
  HRESULT Pause() { return m_graph.Pause(); }
  HRESULT Stop() { return m_graph.Stop(); }

  QOR_FILE_SOURCE_COUNTERS Counters() const { return m_graph.Counters(); }
  void ResetCounters() { m_graph.SourceInfo()->ResetCounters(); }

  int OutputCount() const { return static_cast<int>(m_sinks.size()); }
  std::wstring OutputName(int iOutput) const { return m_graph.OutputName(iOutput); }
  // The output of that name, or -1.
  int OutputIndex(const std::wstring& name) const { return m_graph.OutputIndex(name); }
  CCountingInputPin& Sink(int iOutput) const { return m_sinks[static_cast<size_t>(iOutput)]->Pin(); }
  // The output pin's seeking interface, or NULL.
  CComRef<IMediaSeeking> Seeking(int iOutput) const { return m_graph.Seeking(iOutput); }

  // Over every sink.
  LONGLONG Samples() const;
  LONGLONG Bytes() const;
  CCountingInputPin::Clock::time_point LastReceive() const;

 private:
  qor_test::CTestGraph m_graph;                     // source -> filter -> the sinks below
  std::vector<CComRef<CCountingSinkFilter>> m_sinks;  // one per output, in pin order
};
