// demux: play a recording through the filter into one sink per output pin,
// which writes the pin's elementary stream and an index of its samples (or
// one program stream of the pins, or one pin's stream, to standard output,
// or only counts), until the recording is finished, stops growing, or a
// signal ends the run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

#include "host/commands/commands.h"
#include "host/commands/demux_summary.h"
#include "host/commands/demux_tracks.h"
#include "host/commands/substream_requests.h"
#include "host/commands/vobsub_settings.h"
#include "host/common/host_errors.h"
#include "host/common/progress_line.h"
#include "host/common/stop_signal.h"
#include "host/common/text_format.h"
#include "host/graph/filter_session.h"
#include "host/graph/recording_file.h"
#include "host/graph/recording_watch.h"
#include "host/inspect/probe_window.h"
#include "host/inspect/substream_selection.h"
#include "host/options/substream_kinds.h"
#include "host/player/playback.h"
#include "ifo/stream_kind.h"

namespace {

// The probe looks at this much of the file; a recording that has just begun
// is given time to reach it.
// How often the loop looks: while the end may come any moment, or leisurely.
constexpr int kFastPollMs = 2;
constexpr int kSlowPollMs = 20;
// How long a stopped run may wait for standard output's reader.
constexpr long kStuckOutputGraceMs = 2000;
// How long a failed write waits for the filter's EC_ERRORABORT.
constexpr LONGLONG kAbortWaitMs = 1000;
// How long the extra tracks may take to catch up with a run that ended.
constexpr LONGLONG kTrackCatchUpMs = 30000;
// How long the filter may take, once told the recording is finished, to
// deliver its last packet and end its streams: its reader looks at the end
// of the file every 100 ms.
constexpr LONGLONG kLastPacketWaitMs = 5000;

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

// What a player wants of a recording when no --pin names the pins: the
// video, one audio (the LPCM, DTS or AC-3 pin when --lpcm, --dts or --ac3
// chose its sub-stream, in that order, else the first audio pin), and the subtitles when --sub
// turned them on. None of them (a recording of subtitles alone): every pin.
std::vector<std::string> PlayerPins(const HostOptions& o, const std::vector<HostOutputPin>& outputs) {
  std::vector<std::string> names;
  const HostOutputPin* pAudio = nullptr;
  for (const HostOutputPin& output : outputs) {
    if (output.name == "Video" && names.empty()) names.push_back(std::to_string(output.index));
    const bool bAudio = output.name == "AC3" || output.name == "DTS" || output.name == "LPCM" || output.name == "Audio";
    if (bAudio && pAudio == nullptr) pAudio = &output;
  }
  const char* chosen = o.lpcm.given ? "LPCM" : o.dts.given ? "DTS" : o.ac3.given ? "AC3" : nullptr;
  for (const HostOutputPin& output : outputs) {
    if (chosen != nullptr && output.name == chosen) {
      pAudio = &output;
      break;
    }
  }
  if (pAudio) names.push_back(std::to_string(pAudio->index));
  if (o.subpicture.given && o.subpicture.First() != 255) {
    for (const HostOutputPin& output : outputs) {
      if (output.name == FindSubstreamKind(KIND_SUBPICTURE)->pinName) {
        names.push_back(std::to_string(output.index));
        break;
      }
    }
  }
  return names;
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
  for (const SubstreamKind& k : kSubstreamKinds) {
    const SubstreamChoice& choice = o.*k.choice;
    if (!choice.given) continue;
    if (choice.First() != SUBSTREAM_NONE && !HasPinNamed(graph.Outputs(), k.pinName)) pControl->AddStream(k.kind);
    pControl->SetSubstream(k.kind, choice.First());
  }
}

RunEndMode EndModeOf(const HostOptions& o) {
  if (o.follow) return RUN_END_MODE_FOLLOW;
  if (!o.idleExitGiven) return RUN_END_MODE_AUTO;
  return o.idleExitSeconds > 0 ? RUN_END_MODE_AUTO : RUN_END_MODE_FINISHED;
}

LONGLONG GraceMsOf(const HostOptions& o) {
  if (!o.idleExitGiven) return CRunEndCheck::kDefaultGraceMs;
  return static_cast<LONGLONG>(o.idleExitSeconds * 1000);
}

// Waits while a recording that has just begun grows towards the probe
// window, as long as it may still grow (by the rule that ends a run);
// false when a signal ended the wait. Nothing is played yet: where another
// file comes to the path, that file is the recording from then on.
bool WaitForProbeWindow(RunEndMode mode, LONGLONG graceMs, CRecordingWatch& watch, const CStopSignal& stop) {
  if (mode == RUN_END_MODE_FINISHED) return true;
  for (;;) {
    if (stop.Requested()) return false;
    const LONGLONG now = MonotonicMs();
    const RecordingLook look = watch.Look(now, mode == RUN_END_MODE_AUTO);
    std::string error;
    if (look.pathNamesAnother && watch.FollowPath(now, &error)) continue;
    if (look.size >= kProbeWindow) return true;
    if (mode == RUN_END_MODE_AUTO && CRunEndCheck::Quiet(look.writer, look.changedMs, now, graceMs)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowPollMs));
  }
}

// The source opened the path again: it must read the file the host
// watches. Where another file came to the path in between, the host takes
// the source's (nothing is played yet); false if it cannot.
bool SameFileAsTheSource(const CHostGraph& graph, CRecordingWatch& watch, std::string* pError) {
  FileIdentity source, mine;
  if (!graph.SourceFile(&source) || !watch.File().Identity(&mine)) return true;  // cannot tell: as before
  if (source == mine) return true;
  if (watch.FollowPath(MonotonicMs(), pError) && watch.File().Identity(&mine) && source == mine) return true;
  *pError = watch.Path() + " was replaced by another file again while it was being opened; try again";
  return false;
}

std::string ProgressText(const CPlayback& playback, const RunObservation& o) {
  std::string text = CProgressLine::Bar(o.bytesRead, o.fileSize, 20) + " " + CProgressLine::Megabytes(o.bytesRead) +
                     " / " + CProgressLine::Megabytes(o.fileSize);
  for (const PlaybackPin& pin : playback.Pins()) {
    text += "  " + pin.output.name + " " + std::to_string(pin.sink->Writer().Totals().samples);
  }
  REFERENCE_TIME rt = 0;
  if (playback.LatestTime(&rt)) text += "  " + SecondsText(rt);
  return text;
}

// How long the grace is, for people: "5 s", "1.5 s".
std::string GraceText(LONGLONG graceMs) {
  char text[32];
  if (graceMs % 1000 == 0) {
    std::snprintf(text, sizeof(text), "%lld s", static_cast<long long>(graceMs / 1000));
  } else {
    std::snprintf(text, sizeof(text), "%.1f s", static_cast<double>(graceMs) / 1000.0);
  }
  return text;
}

std::string EndText(RunEnd end, RunEndMode mode, LONGLONG graceMs, const RunObservation& o, int signal,
                    bool bOutputClosed, bool bPlayer) {
  if (signal != 0) {
    if (mode == RUN_END_MODE_FOLLOW) return "stopped by signal";
    return signal == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM";
  }
  if (bOutputClosed) return bPlayer ? "the player closed its input" : "standard output closed";
  switch (end) {
    case RUN_END_FINISHED:
      return o.evidence == WRITER_FROM_LEASE ? "the recording is finished (no writer has it open)"
                                             : "the recording is finished (its writer closed it)";
    case RUN_END_CAUGHT_UP: return "caught up with the end of the file";
    case RUN_END_QUIET:
      return "ended after " + GraceText(graceMs) +
             " without change; the recorder may still be writing: --follow waits for ever";
    case RUN_END_END_OF_STREAM: return "end of stream";
    case RUN_END_NONE: break;
  }
  return "stopped";
}

// The status of a run a signal ended: 0 where a signal is the way to stop.
int SignalStatus(RunEndMode mode, int signal) {
  return mode == RUN_END_MODE_FOLLOW ? kExitOk : kExitSignalBase + signal;
}

// A sub-stream asked for that never appeared in what was read: its file is
// empty, which the run must not call a success.
int ReportUnmetSubstreams(const HostOptions& o, CHostGraph& graph) {
  const std::vector<std::string> warnings = UnmetSubstreamWarnings(o, graph.MetStreams());
  for (const std::string& line : warnings) std::fprintf(stderr, "%s\n", line.c_str());
  return warnings.empty() ? kExitOk : kExitFailure;
}

// The run of RunDemux, with its signals taken by `stop`.
int Demux(const HostOptions& o, CStopSignal& stop) {
  std::string error;
  StreamWriterMode mode = STREAM_WRITER_FILES;
  if (o.discard) {
    mode = STREAM_WRITER_COUNT;
  } else if (o.outputDir == "-") {
    mode = o.pins.size() == 1 ? STREAM_WRITER_STDOUT : STREAM_WRITER_MUX;
  } else if (!PrepareOutputFolder(o.outputDir, &error)) {
    return ReportFailure(error);
  }
  CRecordingFile file;
  if (!file.Open(o.input, &error)) return ReportFailure(error);
  CRecordingWatch watch(&file, o.input);
  watch.Start(MonotonicMs());
  const RunEndMode endMode = EndModeOf(o);
  const LONGLONG graceMs = GraceMsOf(o);
  // Standard output's reader may stop reading (a paused player): a stop
  // must not wait for it for ever.
  if (mode == STREAM_WRITER_STDOUT || mode == STREAM_WRITER_MUX) {
    CStopSignal::EndIfStuckAfterStop(kStuckOutputGraceMs, endMode == RUN_END_MODE_FOLLOW);
  }

  CFilterSession session;
  int status = session.Open(o);
  if (status == kExitOk) status = session.LoadStreamInfo(o);
  if (status != kExitOk) return status;
  if (!WaitForProbeWindow(endMode, graceMs, watch, stop)) {
    std::fprintf(o.outputDir == "-" ? stderr : stdout, "%s: %s while waiting for the first 256 KiB\n",
                 o.input.c_str(), EndText(RUN_END_NONE, endMode, graceMs, RunObservation(), stop.Signal(), false,
                                          false).c_str());
    return SignalStatus(endMode, stop.Signal());
  }
  status = session.ConnectInput(o.input);
  if (status != kExitOk) return status;
  CHostGraph& graph = session.Graph();
  if (!SameFileAsTheSource(graph, watch, &error)) return ReportFailure(error);
  ApplySubstreams(o, graph);
  if (graph.Outputs().empty()) {
    return ReportFailure(o.input + ": nothing to play: the filter found no stream it can output in the first 256 KiB");
  }

  std::vector<HostOutputPin> chosen;
  const std::vector<std::string> wanted = mode == STREAM_WRITER_MUX && o.pins.empty() ? PlayerPins(o, graph.Outputs()) : o.pins;
  if (!ChoosePins(graph.Outputs(), wanted, &chosen, &error)) return ReportFailure(error);
  if (mode == STREAM_WRITER_STDOUT && chosen.size() != 1) {
    return ReportFailure("-o - with one --pin writes one pin, but '" + o.pins.front() + "' names " +
                         std::to_string(chosen.size()));
  }
  // (Asked before the tracks below rename the pins they split.)
  const bool bSubpictureFile = std::any_of(chosen.begin(), chosen.end(), [](const HostOutputPin& pin) {
    return pin.name == FindSubstreamKind(KIND_SUBPICTURE)->pinName;
  });
  // Further ids of a kind: a filter of their own each.
  CDemuxTracks extras;
  status = extras.Open(o, &file, &chosen, mode, o.outputDir);
  if (status != kExitOk) return status;
  CPlayback playback(&graph, &file);
  // Subpictures go out as VobSub, which players open; --raw or --pes keep
  // the units or packets as they are. Its settings cost a look at the file:
  // only where a subpicture file is written.
  if (!o.raw && !o.pes && mode == STREAM_WRITER_FILES && bSubpictureFile) {
    const BYTE subpicture = SubstreamSelection::Read(graph.Control()).subpicture;
    playback.WriteSubpicturesAsVobSub(VobSubSettingsFor(graph, o.input, subpicture, !o.ifoPath.empty()));
  }
  status = playback.Connect(chosen, o.pes, mode, o.outputDir);
  if (status != kExitOk) return status;
  // --idle-exit 0 takes the file as finished: the filters end their streams
  // where it ends, its last packet delivered as far as it goes.
  if (endMode == RUN_END_MODE_FINISHED) {
    (void)graph.SetRecordingFinished();
    extras.SetRecordingFinished();
  }
  status = playback.Start(o.seekGiven, static_cast<REFERENCE_TIME>(o.seekSeconds * 1e7));
  if (status == kExitOk) status = extras.Start(o.seekGiven, static_cast<REFERENCE_TIME>(o.seekSeconds * 1e7));
  if (status != kExitOk) return status;

  CRunEndCheck check(endMode, graceMs);
  CProgressLine progress(!o.quiet);
  RunObservation last;
  RunEnd end = RUN_END_NONE;
  std::string failure;
  bool bFailed = false;
  LONGLONG failedMs = -1;  // when a sink first failed to write
  for (;;) {
    const LONGLONG nowMs = MonotonicMs();
    last = playback.Observe(nowMs, watch.Look(nowMs, check.WantsWriter()));
    playback.FlushOutputs(last);
    end = check.Update(last);
    // Caught up without a sample at or after the seek's target: it lies
    // beyond the data, and playback goes on from the live edge.
    if (check.CaughtUp() || end == RUN_END_END_OF_STREAM) playback.Landing().LandAtLiveEdge();
    bFailed = playback.Failure(&failure);
    if (end != RUN_END_NONE || stop.Requested() || playback.OutputClosed()) break;
    // A sink that failed makes the filter abort the stream at its next
    // buffer; give it that moment, so that the line can name what the graph
    // heard, unless the reader has nothing more to read.
    if (bFailed && failedMs < 0) failedMs = last.nowMs;
    if (bFailed && (playback.Aborted() || check.AtEnd() || last.nowMs - failedMs >= kAbortWaitMs)) break;
    if (progress.Due(last.nowMs)) progress.Show(ProgressText(playback, last), last.nowMs);
    // Quick only while the end may come any moment: the reader has handed
    // everything over, and nobody is still writing or an idle time to wait.
    const bool bLeisurely =
        !check.AtEnd() || endMode == RUN_END_MODE_FOLLOW ||
        (endMode == RUN_END_MODE_AUTO &&
         !CRunEndCheck::Quiet(last.writer, last.changedMs, last.nowMs + kSlowPollMs, graceMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(bLeisurely ? kSlowPollMs : kFastPollMs));
  }
  // The rule took the recording as finished: the filters deliver the last
  // packet, which the end of the file may cut, and end their streams.
  // (With --idle-exit 0 they were told at once and ended them already.)
  if (end == RUN_END_FINISHED || end == RUN_END_QUIET || end == RUN_END_CAUGHT_UP) {
    extras.SetRecordingFinished();
    if (graph.SetRecordingFinished()) {
      const LONGLONG waitUntil = MonotonicMs() + kLastPacketWaitMs;
      while (!stop.Requested() && !playback.Failure(&failure) && !playback.OutputClosed() && MonotonicMs() < waitUntil) {
        const RunObservation o = playback.Observe(MonotonicMs(), false);
        playback.FlushOutputs(o);
        if (o.allEnded) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kFastPollMs));
      }
    }
  }
  // Told at once that the file is finished, the filter ends its streams
  // where the file ends: everything was played.
  if (end == RUN_END_END_OF_STREAM && endMode == RUN_END_MODE_FINISHED) end = RUN_END_CAUGHT_UP;
  // The extra tracks read the same file: a run that ended by itself lets
  // them catch up with where it ended.
  const LONGLONG catchUpUntil = MonotonicMs() + kTrackCatchUpMs;
  while (end != RUN_END_NONE && !bFailed && !stop.Requested() && !extras.AllCaughtUp() && MonotonicMs() < catchUpUntil) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kFastPollMs));
  }
  progress.Clear();
  DemuxEnd summaryEnd;
  summaryEnd.endDelayMs = check.MsSinceAtEnd();
  const HRESULT hrStop = playback.Stop();
  const std::string trackFailure = extras.Stop();
  // A file that failed to close counts as much as a write that failed.
  if (!bFailed) bFailed = playback.Failure(&failure);
  if (!bFailed && !trackFailure.empty()) {
    bFailed = true;
    failure = trackFailure;
  }
  if (bFailed) return ReportFailure(failure);
  if (FAILED(hrStop)) return ReportFailure("cannot stop the graph: " + HresultWords(hrStop));
  // Every signal that came before this point counts.
  stop.Finish();
  const int signal = stop.Signal();
  summaryEnd.reason =
      EndText(end, endMode, graceMs, last, signal, playback.OutputClosed(), o.command == HOST_COMMAND_PLAY);
  summaryEnd.pathNamesAnother = last.pathNamesAnother;
  PrintDemuxSummary(o, playback, extras.Pins(), last, summaryEnd);
  return signal != 0 ? SignalStatus(endMode, signal) : ReportUnmetSubstreams(o, graph);
}

}  // namespace

int RunDemux(const HostOptions& o, int* pStopSignal) {
  // First of all, so that a signal at any later point ends the run cleanly.
  CStopSignal stop;
  const int status = Demux(o, stop);
  if (pStopSignal != nullptr) *pStopSignal = stop.Signal();
  return status;
}
