// A whole graph around the filter, as a host builds it: the module's
// growing-file source -> CTimeshiftFilter -> one recording sink per output
// pin. Tests state what they play and read back, per pin, every sample and
// notice the sink saw. Also a writer that grows a recording while it plays.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/system_objects.h"
#include "source/growing_file_source.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "timeshift/timeshift_filter.h"
#include "tests/support/ps_builder.h"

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

// Reads a whole file.
Bytes ReadWholeFile(const std::string& path);
// The path of a fixture under tests/data.
std::string DataPath(const std::string& relative);

// A file that is written while the graph reads it.
class RecordingFile {
 public:
  RecordingFile();
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  void Write(const BYTE* p, size_t cb);
  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
  // Writes `bytes` from its current size on, in chunks of the given sizes
  // (cycled), pausing `pauseUs` microseconds after each, on a thread.
  void WriteOnThread(const Bytes& bytes, std::vector<size_t> chunks, int pauseUs);
  void Join();
  const std::string& Path() const { return m_path; }
  std::wstring WidePath() const { return std::wstring(m_path.begin(), m_path.end()); }
  size_t Size() const { return m_written.load(); }

 private:
  std::string m_path;                // the file; removed by the destructor
  int m_fd = -1;                     // open for appending
  std::atomic<size_t> m_written{0};  // bytes written so far
  std::thread m_writer;              // WriteOnThread's thread
};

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
  // A new file source in place of the old one, for another recording (after
  // DisconnectInput), as a host that switches recordings does.
  HRESULT NewSource();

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

// Seeks by time through a pin's seeking interface, as a host does.
HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start);
// The samples a sink received after its last end of flush.
std::vector<QOR_SINK_RECORD> AfterLastFlush(const PinCapture& capture);
// The start time of the first sample that has one, or INT64_MIN.
REFERENCE_TIME FirstTime(const std::vector<QOR_SINK_RECORD>& samples);
// Waits until an output's sink has n samples after its last end of flush.
bool WaitAfterFlush(const TimeshiftGraph& graph, int iOutput, size_t n);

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
