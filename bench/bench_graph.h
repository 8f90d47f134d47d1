// CBenchGraph: the graph a player builds around the filter, for benchmarks:
// the module's growing-file source -> CTimeshiftFilter -> one CCountingSinkFilter
// per output pin.
#pragma once

#include <string>
#include <vector>

#include "bench/counting_sink_filter.h"
#include "platform/system/system_objects.h"
#include "source/growing_file_source.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "timeshift/timeshift_filter.h"

class CBenchGraph {
 public:
  CBenchGraph();
  ~CBenchGraph();
  CBenchGraph(const CBenchGraph&) = delete;
  CBenchGraph& operator=(const CBenchGraph&) = delete;

  // Opens the file, connects the source to the filter and every output pin
  // to a sink of its own; bHold: the sinks hold while paused, as renderers do.
  HRESULT Build(const std::wstring& path, bool bHold);

  HRESULT Run() { return m_pControl->Run(); }
  HRESULT Pause() { return m_pControl->Pause(); }
  HRESULT Stop() { return m_pControl->Stop(); }

  QOR_FILE_SOURCE_COUNTERS Counters() const;
  void ResetCounters() { m_pSourceInfo->ResetCounters(); }

  int OutputCount() const { return static_cast<int>(m_sinks.size()); }
  std::wstring OutputName(int iOutput) const;
  // The output of that name, or -1.
  int OutputIndex(const std::wstring& name) const;
  CCountingInputPin& Sink(int iOutput) const { return m_sinks[static_cast<size_t>(iOutput)]->Pin(); }
  // The output pin's seeking interface with a reference, or NULL.
  IMediaSeeking* Seeking(int iOutput) const;

  // Over every sink.
  LONGLONG Samples() const;
  LONGLONG Bytes() const;
  CCountingInputPin::Clock::time_point LastReceive() const;

 private:
  IFilterGraph* m_pGraph = nullptr;              // one reference
  IQorGraphControl* m_pControl = nullptr;        // one reference
  IBaseFilter* m_pSource = nullptr;              // one reference
  IQorFileSourceInfo* m_pSourceInfo = nullptr;   // one reference
  CTimeshiftFilter* m_pFilter = nullptr;         // one reference
  std::vector<CCountingSinkFilter*> m_sinks;     // one per output, in pin order; one reference each
};
