// CWineGraph: a graph as a player builds it, with the system's filter graph
// manager (Wine's here): a file source created by class id (the system's,
// or the module's growing-file source), the filter created by class id
// through CoCreateInstance, and one CCaptureSinkFilter per output pin of the
// filter. Everything goes through
// COM interfaces, as it would for a host that only knows the module's
// class id.
#pragma once

#include <control.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "com.h"
#include "filter_interfaces.h"
#include "platform/base/com_ref.h"
#include "tests/windows/capture_sink_filter.h"
#include "tests/windows/stream_summary.h"

class CWineGraph {
 public:
  CWineGraph() = default;
  ~CWineGraph();
  CWineGraph(const CWineGraph&) = delete;
  CWineGraph& operator=(const CWineGraph&) = delete;

  // Creates the graph manager and the filter (CLSID_QorMpegTimeshift).
  HRESULT Create();
  // Only the graph manager, for a graph of other filters (Add, Connect).
  HRESULT CreateManager();
  // Adds a file source of that class (CLSID_AsyncReader, the system's, or
  // CLSID_QorGrowingFileSource, the module's) with the file loaded as a
  // player loads it (no media type given).
  HRESULT AddFileSource(REFCLSID clsid, const std::wstring& path);
  // Connects the source's output to the filter's input, directly.
  HRESULT ConnectInput();
  // Create, AddFileSource of the system's source and ConnectInput in one.
  HRESULT Open(const std::wstring& path);
  // Connects every output pin of the filter to a new capturing sink.
  HRESULT ConnectOutputs();
  // Adds any filter (the graph holds its own reference); connects the
  // filter's output i, or the first output of pUp, to the first input of
  // pDown, directly.
  HRESULT Add(IBaseFilter* pFilter, const wchar_t* pszName);
  HRESULT ConnectOutputTo(int i, IBaseFilter* pDown);
  // Adds pDown and connects the first output pin of that name to it.
  HRESULT AddBehind(const std::wstring& pinName, IBaseFilter* pDown, const wchar_t* pszName);
  HRESULT Connect(IBaseFilter* pUp, IBaseFilter* pDown);

  // Runs the graph without a reference clock: renderers do not wait for
  // their samples' times.
  HRESULT UseNoClock();
  HRESULT Pause();
  HRESULT Run();
  HRESULT Stop();
  // Takes the graph's pending events and counts those with that code.
  int CountEvents(long lEventCode);
  // Once output i has delivered a sample (for the video pin: the sequence
  // header went out, so the search's position is where the reader
  // restarts), seeks by time through the pin's IMediaSeeking; VFW_E_TIMEOUT
  // when no sample came in time.
  HRESULT SeekOnceDelivering(int i, REFERENCE_TIME rtStart, DWORD dwTimeoutMs);
  // The events the graph manager has for the application now, collected
  // into the graph's log: whether one of that code came, with its first
  // parameter.
  bool HadEvent(long lEventCode, LONG_PTR* plParam1 = nullptr);

  IGraphBuilder* Graph() const { return m_pGraph; }
  IBaseFilter* Source() const { return m_pSource; }
  IBaseFilter* Filter() const { return m_pFilter; }
  // The filter's output pins in pin order (connected ones have a sink).
  int OutputCount() const { return static_cast<int>(m_outputs.size()); }
  IPin* Output(int i) const { return m_outputs[static_cast<size_t>(i)]; }
  std::wstring OutputName(int i) const;
  // The index of the first output pin with that name, or -1.
  int OutputIndex(const std::wstring& name) const;
  CCaptureSinkFilter* Sink(int i) const { return m_sinks[static_cast<size_t>(i)]; }

  // What the output's sink recorded from record firstRecord on, at most
  // maxSamples samples, with the connection's type.
  StreamSummary Summary(int i, size_t firstRecord = 0, size_t maxSamples = SIZE_MAX) const;

 private:
  // Finds the filter's pins again; the filter makes its outputs on connection.
  HRESULT ListOutputs();
  void ReleaseOutputs();

  IGraphBuilder* m_pGraph = nullptr;          // one reference
  IMediaControl* m_pControl = nullptr;        // one reference
  IMediaEvent* m_pEvents = nullptr;           // one reference
  std::vector<std::pair<long, LONG_PTR>> m_events;  // collected so far: code, first parameter
  IBaseFilter* m_pSource = nullptr;           // one reference
  IBaseFilter* m_pFilter = nullptr;           // the filter under test; one reference
  std::vector<IPin*> m_outputs;               // the filter's output pins; one reference each
  std::vector<CCaptureSinkFilter*> m_sinks;   // per output (NULL if none); one reference each
};

// A new filter of the test's own (whose constructor takes its HRESULT out
// last), held once; empty when it cannot be made.
template <class T, class... Args>
CComRef<T> NewTestFilter(Args&&... args) {
  HRESULT hr = S_OK;
  CComRef<T> filter = CComRef<T>::Share(new (std::nothrow) T(std::forward<Args>(args)..., &hr));
  return SUCCEEDED(hr) ? filter : CComRef<T>();
}

// The first pin of a filter in that direction, with a reference; NULL if none.
IPin* FindPin(IBaseFilter* pFilter, PIN_DIRECTION direction);
// The record index after the sink's last end of flush (0 without one), and
// the samples recorded from a record index on.
size_t AfterLastFlush(const std::vector<CaptureRecord>& records);
size_t SamplesFrom(const std::vector<CaptureRecord>& records, size_t firstRecord);
// Waits until every output of the running graph has the count of samples
// its reference line names (at most waitMs for each), stops the graph, and
// expects each output to equal its line (FormatSummary).
void StopAndExpectReference(CWineGraph& graph, const std::vector<std::string>& expected, DWORD waitMs);
