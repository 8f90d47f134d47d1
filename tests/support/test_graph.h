// CTestGraph: the graph a host builds around one filter under test, through
// COM only: the module's growing-file source -> the filter -> a sink on each
// output pin a test connects (the system's recording sink, or a sink of the
// test's own). The test says how its source is made: from the source's own
// code, or from the loaded module. Tests state what they play and read back,
// per pin, every sample and notice the sink saw. Every reference it holds
// lives in a CComRef. Beside it: a seek as a host makes it, and what a sink
// saw after its last flush.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_source_interfaces.h"
#include "filter_interfaces.h"
#include "platform/base/com_ref.h"
#include "platform/system/system_objects.h"
#include "seeking_interfaces.h"
#include "source/file_source_info.h"
#include "tests/support/sink_control.h"

namespace qor_test {

// What one recording sink saw, in arrival order.
struct PinCapture {
  std::wstring name;                          // the output pin's name
  std::vector<QOR_SINK_RECORD> records;       // every record (pbData not valid beyond the capture)
  std::vector<std::vector<uint8_t>> samples;  // the bytes of each sample
  std::vector<uint8_t> bytes;                 // all sample bytes concatenated
  std::vector<REFERENCE_TIME> starts;         // start time of each sample (or INT64_MIN without one)
  int endOfStreams = 0;                       // end-of-stream notices
  int beginFlushes = 0;                       // begin-flush notices
};

class CTestGraph {
 public:
  // Makes a new growing-file source: its interface riid, with one reference
  // (CGrowingFileSource::Create, or a CoCreateInstance of its class).
  using SourceMaker = HRESULT (*)(REFIID riid, void** ppv);

  // A graph holding a source that makeSource made and pFilter (a reference
  // of its own), named `name` in the graph.
  CTestGraph(IBaseFilter* pFilter, SourceMaker makeSource, LPCWSTR name = L"Filter");
  // Stops the graph, takes every filter out of it and releases them.
  ~CTestGraph();
  CTestGraph(const CTestGraph&) = delete;
  CTestGraph& operator=(const CTestGraph&) = delete;

  // S_OK once the graph, the source and the filter exist and joined.
  HRESULT Created() const { return m_hrCreated; }

  // Loads the file into the source (offering pmt first, when given) and
  // connects the source to the filter's input.
  HRESULT ConnectInput(const std::wstring& path, const AM_MEDIA_TYPE* pmt = nullptr);
  HRESULT ConnectInput(const std::string& path, const AM_MEDIA_TYPE* pmt = nullptr) {
    return ConnectInput(std::wstring(path.begin(), path.end()), pmt);
  }
  // Connects the source's output to the filter again (after DisconnectInput),
  // with a complete type when given.
  HRESULT ReconnectInput(const AM_MEDIA_TYPE* pmt = nullptr);
  // Disconnects the filter's input (and with it every output) as a host would.
  HRESULT DisconnectInput();
  // A new source in place of the old one, for another recording (after
  // DisconnectInput), as a host that switches recordings does.
  HRESULT NewSource();
  // Connects every output pin to a new recording sink releasing in `releaseMode`.
  HRESULT ConnectOutputs(LONG releaseMode = QOR_SINK_RELEASE_IN_RECEIVE);
  // Connects one output pin (by index among the outputs) to a new recording
  // sink; a sink left from an earlier connection of that output goes first.
  HRESULT ConnectOutput(int iOutput, LONG releaseMode = QOR_SINK_RELEASE_IN_RECEIVE);
  // Connects one output pin to the first input of a sink of the caller's;
  // the graph holds a reference on it.
  HRESULT ConnectOutputTo(int iOutput, IBaseFilter* pSink);

  HRESULT Run() { return m_control ? m_control->Run() : E_UNEXPECTED; }
  HRESULT Pause() { return m_control ? m_control->Pause() : E_UNEXPECTED; }
  HRESULT Stop() { return m_control ? m_control->Stop() : E_UNEXPECTED; }

  // All borrowed: the graph holds the references.
  IBaseFilter* Filter() const { return m_filter.Get(); }
  IBaseFilter* Source() const { return m_source.Get(); }
  IFilterGraph* Graph() const { return m_graph.Get(); }
  IQorGraphControl* Control() const { return m_control.Get(); }
  IQorFileSourceInfo* SourceInfo() const { return m_sourceInfo.Get(); }
  QOR_FILE_SOURCE_COUNTERS Counters() const;

  // The filter's output pins, in pin order: how many there are now, one of
  // them (borrowed from the filter; NULL past the last), their names.
  int OutputCount() const;
  IPin* Output(int iOutput) const;
  std::wstring OutputName(int iOutput) const;
  std::vector<std::wstring> OutputNames() const;
  // The index of the first output of that name, or -1.
  int OutputIndex(const std::wstring& name) const;
  // The recording sink connected to an output (borrowed; NULL if none).
  IQorSinkControl* Sink(int iOutput) const;
  // Waits until the sink of an output has seen n samples.
  bool WaitForSamples(int iOutput, LONG n, DWORD timeoutMs = 20000) const;
  // Waits until the samples the sink of an output saw carry cb bytes.
  bool WaitForBytes(int iOutput, size_t cb, DWORD timeoutMs = 20000) const;
  // Everything the sink of an output saw so far.
  PinCapture Capture(int iOutput) const;
  // The output pin's seeking interface (NULL if it has none).
  CComRef<IMediaSeeking> Seeking(int iOutput) const;

 private:
  // One output's sink: the filter, and its recording control when it is
  // the system's sink.
  struct SinkSlot {
    CComRef<IBaseFilter> filter;
    CComRef<IQorSinkControl> control;
  };

  // Takes the sink of an output out of the graph.
  void RemoveSink(int iOutput);
  // Makes a source and adds it to the graph.
  HRESULT AddSource();

  HRESULT m_hrCreated = E_FAIL;                 // what building the graph gave
  SourceMaker m_makeSource;                     // how this graph's sources are made
  CComRef<IFilterGraph> m_graph;                // the graph
  CComRef<IQorGraphControl> m_control;          // its state changes and events
  CComRef<IBaseFilter> m_filter;                // the filter under test
  CComRef<IBaseFilter> m_source;                // the growing-file source
  CComRef<IQorFileSourceInfo> m_sourceInfo;     // the source's counters
  std::vector<SinkSlot> m_sinks;                // by output index (empty slots for unconnected outputs)
};

// Seeks by time through a pin's seeking interface, as a host does.
HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start);
// The samples a sink received after its last end of flush.
std::vector<QOR_SINK_RECORD> AfterLastFlush(const PinCapture& capture);
// The start time of the first sample that has one, or INT64_MIN.
REFERENCE_TIME FirstTime(const std::vector<QOR_SINK_RECORD>& samples);
// Waits until an output's sink has n samples after its last end of flush
// (as AfterLastFlush counts them); false after the time-out. It waits on
// the sink's count, so a long capture costs nothing per wait.
bool WaitAfterFlush(const CTestGraph& graph, int iOutput, size_t n, DWORD timeoutMs = 20000);
// Waits until an output's sink has a sample with a time after its last end
// of flush: the first may come late (a plain mux stamps few video packets).
bool WaitForStampAfterFlush(const CTestGraph& graph, int iOutput, DWORD timeoutMs = 20000);

}  // namespace qor_test
