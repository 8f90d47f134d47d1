// demo: the program's main job on its bundled sample. A recorder writes the
// sample into a temporary file at four times real time while the filter
// plays that file time-shifted, paced at the same speed: the pins as the
// probe finds them, a status line each second, an instant replay half way
// (a jump back, how long the seek took and where playback landed), a
// switch to the second audio language with subtitles on, and, once the
// recording is finished and playback has caught up, the summary.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "host/commands/commands.h"
#include "host/commands/demo_recorder.h"
#include "host/common/host_errors.h"
#include "host/common/install_paths.h"
#include "host/common/progress_line.h"
#include "host/common/stop_signal.h"
#include "host/graph/filter_session.h"
#include "host/graph/recording_file.h"
#include "host/inspect/media_type_facts.h"
#include "host/inspect/probe_window.h"
#include "host/inspect/substream_selection.h"
#include "host/player/playback.h"
#include "host/sinks/playback_clock.h"
#include "ifo/stream_kind.h"

namespace {

constexpr double kSpeed = 4.0;                // recording and playback, times real time
constexpr double kReplayAt = 0.5;             // share of the recording written when the replay comes
constexpr double kSwitchAt = 0.6;             // ... and when the languages switch
constexpr double kReplaySeconds = 5.0;        // how far the replay jumps back
constexpr int kPollMs = 20;                   // the loop's step
constexpr LONGLONG kStatusMs = 1000;          // a status line per second
constexpr LONGLONG kLandingWaitMs = 5000;     // at most this long for the first sample after the replay

// The temporary folder of the recording (in TMPDIR, else /tmp), removed
// with everything in it.
class CDemoFolder {
 public:
  CDemoFolder() {
    const char* tmp = std::getenv("TMPDIR");
    m_parent = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    std::string pattern = m_parent + "/qor-timeshift-demo-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) m_path = pattern;
  }
  ~CDemoFolder() {
    if (m_path.empty()) return;
    unlink(Recording().c_str());
    rmdir(m_path.c_str());
  }
  CDemoFolder(const CDemoFolder&) = delete;
  CDemoFolder& operator=(const CDemoFolder&) = delete;
  const std::string& Path() const { return m_path; }
  // Where it is made.
  const std::string& Parent() const { return m_parent; }
  std::string Recording() const { return m_path + "/recording.vob"; }

 private:
  std::string m_parent;  // TMPDIR, else /tmp
  std::string m_path;    // empty when it could not be made
};

double Seconds(REFERENCE_TIME rt) { return static_cast<double>(rt) / 1e7; }

std::string Label(const char* label, size_t size) { return std::string(label, strnlen(label, size)); }

// The language part of an audio label "AC3[0x81] - Deutsch".
std::string Language(const std::string& label) {
  const size_t dash = label.rfind(" - ");
  return dash == std::string::npos ? "" : label.substr(dash + 3);
}

// What the demo switches to: the second AC-3 entry of the table and the
// subtitles of the same language (else the first ones).
struct LanguageSwitch {
  bool valid = false;    // the table lists a second AC-3 stream
  BYTE ac3 = 0;          // its sub-stream id
  std::string ac3Label;  // its label
  BYTE subpicture = 0;   // the subtitles' sub-stream id, 0 for none
  std::string subLabel;  // their label
};

LanguageSwitch ChooseSwitch(const StreamInfoTable& t) {
  LanguageSwitch s;
  int ac3Seen = 0;
  for (int i = 0; i < t.audioCount && i < kStreamInfoEntries; ++i) {
    if (t.audio[i].kind != KIND_AC3 || ++ac3Seen != 2) continue;
    s.valid = true;
    s.ac3 = t.audio[i].substreamId;
    s.ac3Label = Label(t.audio[i].label, sizeof(t.audio[i].label));
  }
  const std::string language = Language(s.ac3Label);
  for (int i = 0; i < t.subpictureCount && i < kStreamInfoEntries; ++i) {
    const std::string label = Label(t.subpictures[i].label, sizeof(t.subpictures[i].label));
    if (s.subpicture == 0 || (!language.empty() && label.rfind(language, 0) == 0)) {
      s.subpicture = t.subpictures[i].substreamId;
      s.subLabel = label;
    }
  }
  return s;
}

void PrintPins(const std::vector<HostOutputPin>& outputs) {
  std::printf("pins found in the first 256 KiB:\n");
  for (const HostOutputPin& output : outputs) {
    const std::string type = output.types.empty() ? "no type" : MediaTypeLine(DescribeMediaType(output.types[0]));
    std::printf("  %d %-10s %s\n", output.index, output.name.c_str(), type.c_str());
  }
}

// Stream time played so far: the latest time a sink received, on the
// stream's own scale (the samples after a seek count from its target).
double PlayedSeconds(const CPlayback& playback, double seekBase) {
  REFERENCE_TIME rt = 0;
  return playback.LatestTime(&rt) ? seekBase + Seconds(rt) : 0;
}

void PrintStatus(double elapsed, const CDemoRecorder& recorder, LONGLONG cbPlayed, const CPlayback& playback,
                 double seekBase) {
  std::printf("  %5.1f s  recorded %s (%.1f s)  played %s  ", elapsed,
              CProgressLine::Megabytes(recorder.BytesWritten()).c_str(), recorder.SecondsWritten(),
              CProgressLine::Megabytes(cbPlayed).c_str());
  for (const PlaybackPin& pin : playback.Pins()) {
    std::printf("%s %" PRId64 "  ", pin.output.name.c_str(), static_cast<int64_t>(pin.sink->Writer().Totals().samples));
  }
  std::printf("play %.1f s of %.1f s\n", PlayedSeconds(playback, seekBase), recorder.SecondsWritten());
  std::fflush(stdout);
}

// Whether standard output still has a reader: a demo whose output nobody
// reads any more (piped into head, say) ends.
bool OutputOpen() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return false;
  return true;
}

}  // namespace

int RunDemo(const HostOptions& options) {
  const std::string sampleDir = FindSampleDirectory();
  if (sampleDir.empty()) return ReportFailure("cannot find the bundled sample (sample.vob); reinstall the program");
  const std::string sample = sampleDir + "/sample.vob";
  const std::string ifo = sampleDir + "/sample.ifo";
  CDemoFolder folder;
  if (folder.Path().empty()) {
    return ReportFailure("cannot make a temporary folder in " + folder.Parent() + ": " + std::strerror(errno));
  }

  CStopSignal stop;
  // A reader of standard output that goes away ends the demo, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The sinks hold on to the clock until the graph goes, with the session.
  CPlaybackClock clock(kSpeed);
  CFilterSession session;
  int status = session.Open(options);
  if (status != kExitOk) return status;
  CDemoRecorder recorder;
  std::string error;
  if (!recorder.Load(sample, &error)) return ReportFailure(error);
  std::printf("demo: recording %s (%s, %.1f s) into a temporary file at %.0fx real time,\n",
              DisplayPath(sample).c_str(), CProgressLine::Megabytes(recorder.SourceBytes()).c_str(),
              recorder.SourceSeconds(), kSpeed);
  std::printf("      playing it time-shifted at the same speed through %s\n",
              DisplayPath(session.Module().Path()).c_str());

  status = session.LoadStreamInfo(ifo, false, 0);
  if (status != kExitOk) return status;
  std::unique_ptr<StreamInfoTable> table(new StreamInfoTable());
  session.Graph().Control()->GetStreamInfo(table.get());
  const LanguageSwitch languages = ChooseSwitch(*table);

  const LONGLONG startMs = MonotonicMs();
  auto elapsed = [&] { return static_cast<double>(MonotonicMs() - startMs) / 1000.0; };
  if (!recorder.Start(folder.Recording(), kSpeed, &error)) return ReportFailure(error);
  while (recorder.BytesWritten() < kProbeWindow && !recorder.Finished()) {
    if (stop.Requested()) return kExitSignalBase + stop.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("  %5.1f s  %s recorded: connecting the filter\n", elapsed(),
              CProgressLine::Megabytes(recorder.BytesWritten()).c_str());
  status = session.ConnectInput(folder.Recording());
  if (status != kExitOk) return status;
  CHostGraph& graph = session.Graph();
  const std::vector<HostOutputPin> outputs = graph.Outputs();
  PrintPins(outputs);

  // Subtitles start off; the switch turns them on.
  graph.Control()->SetSubstream(KIND_SUBPICTURE, 255);
  std::printf("playing with %s\n", SubstreamSelection::Read(graph.Control()).Text().c_str());
  CRecordingFile recording;
  if (!recording.Open(folder.Recording(), &error)) return ReportFailure(error);
  CPlayback playback(&graph, &recording);
  status = playback.Connect(outputs, false, STREAM_WRITER_COUNT, "");
  if (status != kExitOk) return status;
  for (const PlaybackPin& pin : playback.Pins()) pin.sink->Pin()->SetClock(&clock);
  clock.Start();
  status = playback.Start(false, 0);
  if (status != kExitOk) return status;

  LONGLONG cbPlayedBefore = 0;  // bytes the reader read before the replay's seek
  double seekBase = 0;          // stream time the samples count from
  bool bReplayed = false, bSwitched = false;
  LONGLONG nextStatusMs = MonotonicMs() + kStatusMs;
  std::unique_ptr<CRunEndCheck> check(new CRunEndCheck(RUN_END_MODE_FINISHED));
  std::string failure;
  bool bOutputClosed = false;
  for (;;) {
    const RunObservation o = playback.Observe(MonotonicMs(), false);
    // The recording is finished once the recorder is; until then the
    // reader's waits at the end are only the recorder being slower.
    const RunEnd end = check->Update(o);
    if (recorder.Finished() && end != RUN_END_NONE) break;
    if (playback.Failure(&failure) || stop.Requested()) break;
    if ((bOutputClosed = !OutputOpen())) break;
    const double written = static_cast<double>(recorder.BytesWritten()) / static_cast<double>(recorder.SourceBytes());
    if (!bReplayed && written >= kReplayAt) {
      bReplayed = true;
      const double from = PlayedSeconds(playback, seekBase);
      const double to = from > kReplaySeconds ? from - kReplaySeconds : 0;
      cbPlayedBefore += o.bytesRead;
      clock.ExpectRestart();
      const HRESULT hr = playback.Seek(static_cast<REFERENCE_TIME>(to * 1e7));
      if (FAILED(hr)) return ReportFailure("the replay's seek failed: " + HresultWords(hr));
      seekBase = to;
      check.reset(new CRunEndCheck(RUN_END_MODE_FINISHED));
      // Where it landed: the first video sample of the new segment.
      const PlaybackPin* pVideo = nullptr;
      for (const PlaybackPin& pin : playback.Pins()) {
        if (pin.output.name == "Video") pVideo = &pin;
      }
      REFERENCE_TIME rtFirst = 0;
      bool bLanded = false;
      for (LONGLONG waitUntil = MonotonicMs() + kLandingWaitMs; pVideo && MonotonicMs() < waitUntil;) {
        if ((bLanded = pVideo->sink->Pin()->FirstTimeSinceFlush(&rtFirst))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::printf("instant replay: back %.0f s from %.2f s to %.2f s: the seek took %.1f ms", kReplaySeconds, from, to,
                  playback.SeekMilliseconds());
      if (bLanded) std::printf(", playback resumed at %.2f s", to + Seconds(rtFirst));
      std::printf("\n");
    }
    if (bReplayed && !bSwitched && written >= kSwitchAt) {
      bSwitched = true;
      if (languages.valid) {
        graph.Control()->SetSubstream(KIND_AC3, languages.ac3);
        if (languages.subpicture != 0) graph.Control()->SetSubstream(KIND_SUBPICTURE, languages.subpicture);
        std::printf("switching audio to %s and subtitles on: %s (now %s)\n", languages.ac3Label.c_str(),
                    languages.subLabel.empty() ? "none listed" : languages.subLabel.c_str(),
                    SubstreamSelection::Read(graph.Control()).Text().c_str());
      } else {
        std::printf("the IFO lists no second AC-3 language to switch to\n");
      }
    }
    if (o.nowMs >= nextStatusMs) {
      PrintStatus(elapsed(), recorder, cbPlayedBefore + o.bytesRead, playback, seekBase);
      nextStatusMs += kStatusMs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  const RunObservation last = playback.Observe(MonotonicMs(), false);
  recorder.Stop();
  const HRESULT hrStop = playback.Stop();
  if (playback.Failure(&failure)) return ReportFailure(failure);
  if (!recorder.Error().empty()) return ReportFailure(recorder.Error());
  if (FAILED(hrStop)) return ReportFailure("cannot stop the graph: " + HresultWords(hrStop));
  if (bOutputClosed) return kExitOk;
  stop.Finish();
  if (stop.Requested()) {
    std::printf("interrupted by %s after %.1f s\n", stop.Signal() == SIGINT ? "SIGINT" : "SIGTERM", elapsed());
    return kExitSignalBase + stop.Signal();
  }
  std::printf("recording finished (%s, %.1f s) and playback caught up at %.1f s: stopped\n",
              CProgressLine::Megabytes(recorder.BytesWritten()).c_str(), recorder.SecondsWritten(),
              PlayedSeconds(playback, seekBase));
  std::printf("summary (%s read in all, the replayed part twice):\n",
              CProgressLine::Megabytes(cbPlayedBefore + last.bytesRead).c_str());
  for (const PlaybackPin& pin : playback.Pins()) {
    const StreamTotals t = pin.sink->Writer().Totals();
    std::printf("  pin %d %-10s %6" PRId64 " samples %10" PRId64 " bytes\n", pin.output.index, pin.output.name.c_str(),
                static_cast<int64_t>(t.samples), static_cast<int64_t>(t.bytes));
  }
  std::printf("demo done in %.1f s\n", elapsed());
  return kExitOk;
}
