// A whole graph around the filter, as a host builds it: the system's file
// source -> CTimeshiftFilter -> one recording sink per output pin. Tests
// state what they play and read back, per pin, every sample and notice the
// sink saw.
#pragma once

#include <string>
#include <vector>

#include "platform/system/system_objects.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "timeshift/timeshift_filter.h"
#include "tests/support/ps_builder.h"
#include "tests/support/temp_file.h"

namespace qor_test {

// What one sink saw, in arrival order.
struct PinCapture {
  std::wstring name;                     // the output pin's name
  std::vector<QOR_SINK_RECORD> records;  // every record (pbData not valid beyond the capture)
  std::vector<Bytes> samples;            // the bytes of each sample
  Bytes bytes;                           // all sample bytes concatenated
  std::vector<REFERENCE_TIME> starts;    // start time of each sample (or INT64_MIN without one)
  int endOfStreams = 0;                  // end-of-stream notices
  int beginFlushes = 0;                  // begin-flush notices
};

// The path of a fixture under tests/data.
std::string DataPath(const std::string& relative);

class TimeshiftGraph {
 public:
  TimeshiftGraph();
  ~TimeshiftGraph();
  TimeshiftGraph(const TimeshiftGraph&) = delete;
  TimeshiftGraph& operator=(const TimeshiftGraph&) = delete;

  // Loads the file into the source (offering pmt first, when given) and
  // connects the source to the filter.
  HRESULT ConnectInput(const std::wstring& path, const AM_MEDIA_TYPE* pmt = nullptr);
  // Connects the source's output to the filter again (after DisconnectInput),
  // with a complete type when given.
  HRESULT ReconnectInput(const AM_MEDIA_TYPE* pmt = nullptr);
  // Connects every output pin to a new sink releasing in `releaseMode`.
  HRESULT ConnectOutputs(LONG releaseMode = QOR_SINK_RELEASE_IN_RECEIVE);
  // Connects one output pin (by index among the outputs) to a new sink.
  HRESULT ConnectOutput(int iOutput, LONG releaseMode = QOR_SINK_RELEASE_IN_RECEIVE);
  // Disconnects the input (and with it every output) as a host would.
  HRESULT DisconnectInput();

  HRESULT Run() { return m_control->Run(); }
  HRESULT Pause() { return m_control->Pause(); }
  HRESULT Stop() { return m_control->Stop(); }

  CTimeshiftFilter* Filter() const { return m_filter; }
  IQorGraphControl* Control() const { return m_control; }
  IQorFileSourceInfo* SourceInfo() const { return m_sourceInfo; }
  QOR_FILE_SOURCE_COUNTERS Counters() const {
    QOR_FILE_SOURCE_COUNTERS c{};
    m_sourceInfo->GetCounters(&c);
    return c;
  }
  IFilterGraph* Graph() const { return m_graph; }
  // Output pins in pin order, and their names.
  int OutputCount() const { return m_filter->GetPinCount() - 1; }
  IPin* Output(int iOutput) const { return m_filter->GetPin(iOutput + 1); }
  std::wstring OutputName(int iOutput) const;
  int OutputIndex(const std::wstring& name) const;
  // The sink connected to an output (NULL if none).
  IQorSinkControl* Sink(int iOutput) const;
  // Waits until the sink of an output has seen n samples.
  bool WaitForSamples(int iOutput, LONG n, DWORD timeoutMs = 20000) const;
  // Everything the sink of an output saw so far.
  PinCapture Capture(int iOutput) const;
  // The output pin's seeking interface, with a reference.
  IMediaSeeking* Seeking(int iOutput) const;

 private:
  IFilterGraph* m_graph = nullptr;              // one reference
  IQorGraphControl* m_control = nullptr;        // one reference
  IBaseFilter* m_source = nullptr;              // one reference
  IQorFileSourceInfo* m_sourceInfo = nullptr;   // one reference
  CTimeshiftFilter* m_filter = nullptr;         // one reference
  std::vector<IBaseFilter*> m_sinkFilters;      // one per output index (NULL if none); one reference each
  std::vector<IQorSinkControl*> m_sinks;        // the same sinks' control; one reference each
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
