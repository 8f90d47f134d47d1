// probe: connect a recording and tell what it holds: every stream and
// sub-stream the filter met, what each one's first header says, the pin
// that carries it or why none does, and the recording's start time and
// duration; with --scan the whole file is played through the filter first,
// so that it meets what lies beyond its probe window; --types adds the
// pins' DirectShow media types; --json prints it all in ffprobe's shape.
#include <cstdio>
#include <thread>

#include "host/commands/commands.h"
#include "host/common/host_errors.h"
#include "host/common/json_writer.h"
#include "host/common/progress_line.h"
#include "host/common/stop_signal.h"
#include "host/graph/filter_session.h"
#include "host/graph/recording_file.h"
#include "host/graph/run_end_check.h"
#include "host/inspect/probe_output.h"
#include "host/inspect/probe_report.h"
#include "host/player/playback.h"

namespace {

constexpr int kScanPollMs = 5;

// Plays the whole file through the filter into sinks that only count, until
// they have had every byte the file holds (or the stream ended or failed).
int ScanWholeFile(const HostOptions& o, CHostGraph& graph, const CRecordingFile& file, const CStopSignal& stop) {
  CPlayback playback(&graph, &file);
  int status = playback.Connect(graph.Outputs(), false, STREAM_WRITER_COUNT, "");
  // The file is taken as it is: a last packet its end cuts counts too.
  (void)graph.SetRecordingFinished();
  if (status == kExitOk) status = playback.Start(false, 0);
  if (status != kExitOk) return status;
  CProgressLine progress(!o.quiet);
  CRunEndCheck end(RUN_END_MODE_FINISHED);
  for (;;) {
    const LONGLONG now = MonotonicMs();
    const RunObservation seen = playback.Observe(now, false);
    if (end.Update(seen) != RUN_END_NONE || playback.Aborted() || stop.Requested()) break;
    if (progress.Due(now)) {
      const TIMESHIFT_READER_STATUS& reader = seen.reader;
      progress.Show("scanning " + CProgressLine::Bar(reader.llPosition, seen.fileSize, 20) + " " +
                        CProgressLine::Megabytes(reader.llPosition) + " / " + CProgressLine::Megabytes(seen.fileSize),
                    now);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kScanPollMs));
  }
  progress.Clear();
  const HRESULT hr = playback.Stop();
  if (FAILED(hr)) return ReportFailure("cannot stop the graph: " + HresultText(hr));
  std::string failure;
  if (playback.Failure(&failure)) return ReportFailure(failure);
  return kExitOk;
}

}  // namespace

int RunProbe(const HostOptions& options) {
  CStopSignal stop;
  // Refuses what is no regular file before anything could block on it, and
  // gives the size of the open file.
  CRecordingFile file;
  std::string error;
  if (!file.Open(options.input, &error)) return ReportFailure(error);
  CFilterSession session;
  int status = session.Open(options);
  if (status == kExitOk) status = session.LoadStreamInfo(options);
  if (status == kExitOk) status = session.ConnectInput(options.input);
  if (status == kExitOk && options.scan) status = ScanWholeFile(options, session.Graph(), file, stop);
  if (status != kExitOk) return status;
  ProbeReport report;
  if (!BuildProbeReport(session.Graph(), options.input, file.Size(), options.scan, &report, &error)) {
    return ReportFailure(error);
  }
  if (options.json) {
    CJsonWriter json;
    WriteProbeJson(json, report);
    std::fputs(json.Text().c_str(), stdout);
  } else {
    std::fputs(ProbeText(report, options.types).c_str(), stdout);
  }
  // A recording the filter accepts but makes no pin for has nothing to play.
  if (report.pins.empty()) {
    return ReportFailure(options.input + ": nothing to play: the filter found no stream it can output in the first 256 KiB");
  }
  return kExitOk;
}
