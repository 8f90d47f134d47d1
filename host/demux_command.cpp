// demux: play a recording through the filter into one sink per output pin,
// which writes the pin's elementary stream and an index of its samples (or
// the one pin's stream to standard output, or only counts), until the
// recording is finished, stops growing, or a signal ends a followed one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

#include "host/commands.h"
#include "host/filter_session.h"
#include "host/host_errors.h"
#include "host/json_writer.h"
#include "host/media_type_facts.h"
#include "host/playback.h"
#include "host/progress_line.h"
#include "host/stop_signal.h"
#include "ifo/stream_kind.h"

namespace {

// The probe looks at this much of the file; a recording that has just begun
// is given time to reach it.
constexpr LONGLONG kProbeWindow = 262144;
// How often the loop looks, waiting for the end exactly or leisurely.
constexpr int kFastPollMs = 2;
constexpr int kSlowPollMs = 20;
// How long a failed write waits for the filter's EC_ERRORABORT.
constexpr LONGLONG kAbortWaitMs = 1000;

// Makes the folder if it is missing and checks that files can be made in it.
bool PrepareOutputFolder(const std::string& dir, std::string* pError) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    *pError = "cannot use output folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    *pError = "cannot use output folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *pError = "cannot use output folder " + dir + ": " + std::strerror(ENOTDIR);
    return false;
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *pError = "cannot use output folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool IsIndex(const std::string& text) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The outputs --pin names, in pin order; all of them without --pin.
bool ChoosePins(const std::vector<HostOutputPin>& outputs, const std::vector<std::string>& wanted,
                std::vector<HostOutputPin>* pChosen, std::string* pError) {
  if (wanted.empty()) {
    *pChosen = outputs;
    return true;
  }
  std::vector<bool> take(outputs.size(), false);
  for (const std::string& name : wanted) {
    bool bFound = false;
    for (size_t i = 0; i < outputs.size(); ++i) {
      const bool bMatch = IsIndex(name) ? std::stoi(name) == outputs[i].index
                                        : strcasecmp(name.c_str(), outputs[i].name.c_str()) == 0;
      if (bMatch) take[i] = bFound = true;
    }
    if (!bFound) {
      std::string list;
      for (const HostOutputPin& output : outputs) {
        list += (list.empty() ? "" : ", ") + std::to_string(output.index) + " " + output.name;
      }
      *pError = "no output pin '" + name + "'; the pins are: " + (list.empty() ? "none" : list);
      return false;
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (take[i]) pChosen->push_back(outputs[i]);
  }
  return true;
}

bool HasPinNamed(const std::vector<HostOutputPin>& outputs, const char* name) {
  for (const HostOutputPin& output : outputs) {
    if (output.name == name) return true;
  }
  return false;
}

// --ac3, --lpcm, --sub: a missing private-stream pin is made first, then
// the pin switched to the chosen sub-stream.
void ApplySubstreams(const HostOptions& o, CHostGraph& graph) {
  ITimeshiftControl* pControl = graph.Control();
  struct Choice {
    const SubstreamChoice& choice;  // from the command line
    LONG kind;                      // its kind
    const char* pin;                // the pin that carries it
  };
  const Choice choices[] = {{o.ac3, KIND_AC3, "AC3"}, {o.lpcm, KIND_LPCM, "LPCM"}, {o.subpicture, KIND_SUBPICTURE, "Subpicture"}};
  for (const Choice& c : choices) {
    if (!c.choice.given) continue;
    if (c.choice.id != 255 && !HasPinNamed(graph.Outputs(), c.pin)) pControl->AddStream(c.kind);
    pControl->SetSubstream(c.kind, c.choice.id);
  }
}

// Waits while a recording that has just begun grows towards the probe
// window; false when a signal ended the wait.
bool WaitForProbeWindow(const HostOptions& o, const CStopSignal& stop) {
  if (!o.follow && o.idleExitSeconds <= 0) return true;
  const LONGLONG idleMs = static_cast<LONGLONG>(o.idleExitSeconds * 1000);
  LONGLONG size = FileSizeNow(o.input);
  LONGLONG changedMs = MonotonicMs();
  while (size < kProbeWindow) {
    if (stop.Requested()) return false;
    const LONGLONG now = MonotonicMs();
    const LONGLONG sizeNow = FileSizeNow(o.input);
    if (sizeNow != size) {
      size = sizeNow;
      changedMs = now;
    } else if (!o.follow && now - changedMs >= idleMs) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowPollMs));
  }
  return true;
}

std::string Seconds(REFERENCE_TIME rt) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f s", static_cast<double>(rt) / 1e7);
  return text;
}

std::string ProgressText(const CPlayback& playback, const RunObservation& o) {
  std::string text = CProgressLine::Bar(o.counters.cbRead, o.fileSize, 20) + " " +
                     CProgressLine::Megabytes(o.counters.cbRead) + " / " + CProgressLine::Megabytes(o.fileSize);
  for (const PlaybackPin& pin : playback.Pins()) {
    text += "  " + pin.output.name + " " + std::to_string(pin.sink->Writer().Totals().samples);
  }
  REFERENCE_TIME rt = 0;
  if (playback.LatestTime(&rt)) text += "  " + Seconds(rt);
  return text;
}

const char* EndText(RunEnd end, bool bSignal, bool bOutputClosed, bool bFailed) {
  if (bFailed) return "failed";
  if (bSignal) return "stopped by signal";
  if (bOutputClosed) return "standard output closed";
  switch (end) {
    case RUN_END_CAUGHT_UP: return "caught up with the end of the file";
    case RUN_END_IDLE: return "the file stopped growing";
    case RUN_END_END_OF_STREAM: return "end of stream";
    case RUN_END_NONE: break;
  }
  return "stopped";
}

void PrintSummary(const HostOptions& o, const CPlayback& playback, const RunObservation& last, const char* end) {
  FILE* out = o.outputDir == "-" ? stderr : stdout;
  if (o.json) {
    CJsonWriter json;
    json.BeginObject();
    json.Key("file").String(o.input);
    json.Key("end").String(end);
    json.Key("bytes_read").Int(last.counters.cbRead);
    json.Key("file_size").Int(last.fileSize);
    if (o.seekGiven) {
      json.Key("seek").BeginObject();
      json.Key("seconds").Double(o.seekSeconds, 3);
      json.Key("milliseconds").Double(playback.SeekMilliseconds(), 1);
      json.EndObject();
    }
    json.Key("pins").BeginArray();
    for (const PlaybackPin& pin : playback.Pins()) {
      const StreamTotals t = pin.sink->Writer().Totals();
      json.BeginObject();
      json.Key("index").Int(pin.output.index);
      json.Key("name").String(pin.output.name);
      json.Key("major_type").String(GuidName(pin.type.majortype));
      json.Key("subtype").String(GuidName(pin.type.subtype));
      json.Key("samples").Int(t.samples);
      json.Key("bytes").Int(t.bytes);
      json.Key("first_time");
      t.hasTime ? json.Int(t.firstStart) : json.Null();
      json.Key("last_time");
      t.hasTime ? json.Int(t.lastStart) : json.Null();
      json.Key("stream_file");
      pin.sink->Writer().StreamPath().empty() ? json.Null() : json.String(pin.sink->Writer().StreamPath());
      json.Key("index_file");
      pin.sink->Writer().IndexPath().empty() ? json.Null() : json.String(pin.sink->Writer().IndexPath());
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), out);
    return;
  }
  std::fprintf(out, "%s: %s, %" PRId64 " of %" PRId64 " bytes read", o.input.c_str(), end,
               static_cast<int64_t>(last.counters.cbRead), static_cast<int64_t>(last.fileSize));
  if (o.seekGiven) std::fprintf(out, ", seek to %.3f s took %.1f ms", o.seekSeconds, playback.SeekMilliseconds());
  std::fputs("\n", out);
  for (const PlaybackPin& pin : playback.Pins()) {
    const StreamTotals t = pin.sink->Writer().Totals();
    std::fprintf(out, "pin %d %s: %" PRId64 " samples, %" PRId64 " bytes", pin.output.index, pin.output.name.c_str(),
                 static_cast<int64_t>(t.samples), static_cast<int64_t>(t.bytes));
    if (t.hasTime) std::fprintf(out, ", first %s, last %s", Seconds(t.firstStart).c_str(), Seconds(t.lastStart).c_str());
    if (!pin.sink->Writer().StreamPath().empty()) std::fprintf(out, " -> %s", pin.sink->Writer().StreamPath().c_str());
    std::fputs("\n", out);
  }
}

}  // namespace

int RunDemux(const HostOptions& o) {
  // First of all, so that a signal at any later point ends the run cleanly.
  CStopSignal stop;
  std::string error;
  StreamWriterMode mode = STREAM_WRITER_FILES;
  if (o.discard) {
    mode = STREAM_WRITER_COUNT;
  } else if (o.outputDir == "-") {
    mode = STREAM_WRITER_STDOUT;
  } else if (!PrepareOutputFolder(o.outputDir, &error)) {
    return ReportFailure(error);
  }
  if (!CheckReadableFile(o.input, &error)) return ReportFailure(error);

  CFilterSession session;
  int status = session.Open(o);
  if (status == kExitOk) status = session.LoadStreamInfo(o);
  if (status != kExitOk) return status;
  if (!WaitForProbeWindow(o, stop)) return kExitOk;
  status = session.ConnectInput(o.input);
  if (status != kExitOk) return status;
  CHostGraph& graph = session.Graph();
  ApplySubstreams(o, graph);

  std::vector<HostOutputPin> chosen;
  if (!ChoosePins(graph.Outputs(), o.pins, &chosen, &error)) return ReportFailure(error);
  if (mode == STREAM_WRITER_STDOUT && chosen.size() != 1) {
    return ReportFailure("-o - writes one pin, but '" + o.pins.front() + "' names " + std::to_string(chosen.size()));
  }
  CPlayback playback(&graph);
  status = playback.Connect(chosen, o.pes, mode, o.outputDir);
  if (status != kExitOk) return status;
  status = playback.Start(o.seekGiven, static_cast<REFERENCE_TIME>(o.seekSeconds * 1e7));
  if (status != kExitOk) return status;

  const LONGLONG idleMs = o.follow ? -1 : static_cast<LONGLONG>(o.idleExitSeconds * 1000);
  CRunEndDetector detector(idleMs, !o.seekGiven);
  CProgressLine progress(!o.quiet);
  RunObservation last;
  RunEnd end = RUN_END_NONE;
  std::string failure;
  bool bFailed = false;
  LONGLONG failedMs = -1;  // when a sink first failed to write
  for (;;) {
    last = playback.Observe(MonotonicMs());
    end = detector.Update(last);
    bFailed = playback.Failure(&failure);
    if (end != RUN_END_NONE || stop.Requested() || playback.OutputClosed()) break;
    // A sink that failed makes the filter abort the stream at its next
    // buffer; give it that moment, so that the line can name what the graph
    // heard, unless the reader has nothing more to read.
    if (bFailed && failedMs < 0) failedMs = last.nowMs;
    if (bFailed && (playback.Aborted() || detector.ReaderWaiting() || last.nowMs - failedMs >= kAbortWaitMs)) break;
    if (progress.Due(last.nowMs)) progress.Show(ProgressText(playback, last), last.nowMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs == 0 ? kFastPollMs : kSlowPollMs));
  }
  progress.Clear();
  const HRESULT hrStop = playback.Stop();
  // A file that failed to close counts as much as a write that failed.
  if (!bFailed) bFailed = playback.Failure(&failure);
  if (bFailed) return ReportFailure(failure);
  if (FAILED(hrStop)) return ReportFailure("cannot stop the graph: " + HresultText(hrStop));
  PrintSummary(o, playback, last, EndText(end, stop.Requested(), playback.OutputClosed(), false));
  return kExitOk;
}
