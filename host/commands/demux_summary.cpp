/*
 * Turns the end state of a run into text lines or one JSON object on a single stream.
 * PrintDemuxSummary picks the stream and merges the pins, then hands over to PrintJson or builds
 * the lines with SeekText and MissingEntryText. Both forms take the landing from
 * SeekLandingSeconds and the missing-entry count from BytesWithoutEntry, so they report the same
 * facts. The writers' totals are read afresh at several points while printing, so the numbers
 * agree with each other only once the sinks have stopped writing.
 */
#include "host/commands/demux_summary.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/common/json_writer.h"
#include "host/common/text_format.h"
#include "host/inspect/media_type_facts.h"

namespace {

// How a seek landed, as the JSON summary names it.
const char* LandingName(LandingState state) {
  switch (state) {
    case LANDING_IN_DATA: return "in_data";
    case LANDING_LIVE_EDGE: return "live_edge";
    case LANDING_NONE:
    // A seek still holding when the run ended reads the same as one that never began to land: both
    // become "undecided".
    case LANDING_HOLDING: break;
  }
  return "undecided";
}

// What a pin's stream lacked after a seek that landed in the data: bytes
// came, but no place a decoder could start from. Empty when nothing is
// missing.
LONGLONG BytesWithoutEntry(const HostOptions& o, const CPlayback& playback, const CStreamWriter& writer) {
  // Without a seek, or with one that did not land in the data, the writer's count is not consulted
  // and 0 stands for nothing to report.
  if (!o.seekGiven || playback.Landing().State() != LANDING_IN_DATA) return 0;
  return writer.BytesWithoutEntry();
}

// Builds a fragment that is appended to a pin's line, hence the leading comma. With 4096 bytes and
// a video sequence as the entry point it gives ", no sequence header to start from in the 4096
// bytes after the seek".
std::string MissingEntryText(const HostOptions& o, const CPlayback& playback, const CStreamWriter& writer) {
  const LONGLONG cb = BytesWithoutEntry(o, playback, writer);
  if (cb <= 0) return "";
  const char* what = "place to start from";
  switch (writer.EntryPointKind()) {
    case ENTRY_VIDEO_SEQUENCE: what = "sequence header"; break;
    case ENTRY_AC3_FRAME:
    case ENTRY_DTS_FRAME:
    case ENTRY_MPEG_AUDIO_FRAME: what = "frame header confirmed by the next"; break;
    case ENTRY_TIMED_SAMPLE: what = "time-stamped packet"; break;
    case ENTRY_ANY: break;
  }
  return std::string(", no ") + what + " to start from in the " + std::to_string(cb) + " bytes after the seek";
}

// The seek's part of the summary line.
std::string SeekText(const HostOptions& o, const CPlayback& playback) {
  // The buffer is used twice: its first content is copied into the line before the landing time
  // overwrites it.
  char text[160];
  std::snprintf(text, sizeof(text), ", seek to %.3f s took %.1f ms", o.seekSeconds, playback.SeekMilliseconds());
  std::string line = text;
  double landed = 0;
  LandingState how = LANDING_NONE;
  const bool bTime = SeekLandingSeconds(o, playback, &landed, &how);
  // Formatted even when there is no landing time, as "0.000 s"; the branches below use it only
  // when bTime is set.
  std::snprintf(text, sizeof(text), "%.3f s", landed);
  if (how == LANDING_IN_DATA) {
    if (bTime) {
      line += std::string(", landed at ") + text;
    } else {
      bool bWrote = false;
      // Landing in the data without a time leaves two cases: bytes were written but none carried a
      // time, or nothing was written at all. Only the playback's own pins are looked at, as in
      // SeekLandingSeconds.
      for (const PlaybackPin& pin : playback.Pins()) bWrote = bWrote || pin.sink->Writer().Totals().bytes > 0;
      line += bWrote ? ", landed in the data" : ", landed in the data but wrote nothing";
    }
  } else if (how == LANDING_LIVE_EDGE) {
    line += ": beyond the data, landed at the live edge";
    if (bTime) line += std::string(" (") + text + ")";
  } else {
    line += ", ended before it landed";
  }
  return line;
}

// The playback's pins and the extra tracks', in pin order (the tracks of
// one pin in the order asked for).
std::vector<PlaybackPin> AllPins(const CPlayback& playback, const std::vector<PlaybackPin>& extraPins) {
  std::vector<PlaybackPin> pins = playback.Pins();
  pins.insert(pins.end(), extraPins.begin(), extraPins.end());
  // Extra tracks carry the index of the main pin of their kind, so equal indexes are normal. The
  // stable sort keeps the main pin, inserted first, ahead of its extra tracks, and those in the
  // order they were opened.
  std::stable_sort(pins.begin(), pins.end(),
                   [](const PlaybackPin& a, const PlaybackPin& b) { return a.output.index < b.output.index; });
  return pins;
}

// Each Key call must be followed by exactly one value, which is why the conditional values choose
// between a number or string and null instead of being skipped. The object is built in memory and
// written with one call.
void PrintJson(FILE* out, const HostOptions& o, const CPlayback& playback, const std::vector<PlaybackPin>& pins,
               const RunObservation& last, const DemuxEnd& end) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("file").String(o.input);
  json.Key("end").String(end.reason);
  json.Key("end_delay_ms");
  // A delay of 0 is a real measurement; only the negative default becomes null.
  end.endDelayMs >= 0 ? json.Int(end.endDelayMs) : json.Null();
  json.Key("bytes_read").Int(last.bytesRead);
  json.Key("position").Int(last.reader.llPosition);
  json.Key("file_size").Int(last.fileSize);
  json.Key("path_names_another_file").Bool(end.pathNamesAnother);
  if (o.seekGiven) {
    json.Key("seek").BeginObject();
    json.Key("seconds").Double(o.seekSeconds, 3);
    json.Key("milliseconds").Double(playback.SeekMilliseconds(), 1);
    double landed = 0;
    LandingState how = LANDING_NONE;
    const bool bTime = SeekLandingSeconds(o, playback, &landed, &how);
    json.Key("landing").String(LandingName(how));
    json.Key("landing_seconds");
    bTime ? json.Double(landed, 3) : json.Null();
    json.EndObject();
  }
  json.Key("pins").BeginArray();
  for (const PlaybackPin& pin : pins) {
    const StreamTotals t = pin.sink->Writer().Totals();
    json.BeginObject();
    json.Key("index").Int(pin.output.index);
    json.Key("name").String(pin.output.name);
    json.Key("major_type").String(GuidName(pin.type.majortype));
    json.Key("subtype").String(GuidName(pin.type.subtype));
    json.Key("samples").Int(t.samples);
    json.Key("bytes").Int(t.bytes);
    json.Key("first_time");
    // Times go out as whole 100-nanosecond units, unlike landing_seconds: a first start of 5000000
    // is half a second.
    t.hasTime ? json.Int(t.firstStart) : json.Null();
    json.Key("last_time");
    t.hasTime ? json.Int(t.lastStart) : json.Null();
    json.Key("stream_file");
    pin.sink->Writer().StreamPath().empty() ? json.Null() : json.String(pin.sink->Writer().StreamPath());
    // This key is left out, not set to null, when the count is negative; a count of 0 is still
    // written. The next key likewise appears only after a seek.
    if (pin.sink->Writer().VobSubUnits() >= 0) json.Key("vobsub_units").Int(pin.sink->Writer().VobSubUnits());
    if (o.seekGiven) json.Key("bytes_without_entry").Int(BytesWithoutEntry(o, playback, pin.sink->Writer()));
    json.Key("index_file");
    pin.sink->Writer().IndexPath().empty() ? json.Null() : json.String(pin.sink->Writer().IndexPath());
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  std::fputs(json.Text().c_str(), out);
}

}  // namespace

// Sets *pHow in every case, but *pSeconds only when it returns true, so callers initialise it
// themselves. Stream times count from the seek target in 100-nanosecond units: a seek to 60 s with
// a first time of 5000000 gives 60 + 0.5 = 60.5 s.
bool SeekLandingSeconds(const HostOptions& o, const CPlayback& playback, double* pSeconds, LandingState* pHow) {
  const CSeekLanding& landing = playback.Landing();
  const LandingState state = landing.State();
  *pHow = state;
  REFERENCE_TIME rt = 0;
  bool bTime = false;
  if (state == LANDING_LIVE_EDGE) {
    bTime = landing.LatestHeldTime(&rt);
  } else if (state == LANDING_IN_DATA) {
    // The first time written: the video's where there is video.
    for (const PlaybackPin& pin : playback.Pins()) {
      const StreamTotals t = pin.sink->Writer().Totals();
      if (!t.hasTime) continue;
      const bool bVideo = pin.output.name == "Video";
      // Without video the earliest first time wins; a video pin with a time overrides the others
      // and ends the search. Audio at 2000000 and video at 4000000 give 4000000, whichever pin
      // comes first. The test on bTime lets the first timed pin replace the initial 0, which would
      // otherwise beat every positive time.
      if (bVideo || !bTime || t.firstStart < rt) rt = t.firstStart;
      bTime = true;
      if (bVideo) break;
    }
  }
  if (bTime) *pSeconds = o.seekSeconds + static_cast<double>(rt) / 1e7;
  return bTime;
}

void PrintDemuxSummary(const HostOptions& o, const CPlayback& playback, const std::vector<PlaybackPin>& extraPins,
                       const RunObservation& last, const DemuxEnd& end) {
  // An output directory of "-" means the streams themselves go to standard output, so the summary
  // must not mix with them.
  FILE* out = o.outputDir == "-" ? stderr : stdout;
  const std::vector<PlaybackPin> pins = AllPins(playback, extraPins);
  if (o.json) {
    PrintJson(out, o, playback, pins, last, end);
    return;
  }
  // The casts matter for the format: PRId64 expects int64_t, and LONGLONG can be a different type
  // of the same size.
  std::fprintf(out, "%s: %s, read to byte %" PRId64 " of %" PRId64, o.input.c_str(), end.reason.c_str(),
               static_cast<int64_t>(last.reader.llPosition), static_cast<int64_t>(last.fileSize));
  if (o.seekGiven) std::fputs(SeekText(o, playback).c_str(), out);
  // The run played the file it had opened to that file's end.
  if (end.pathNamesAnother) std::fputs("; the path now names another file, which this run did not play", out);
  std::fputs("\n", out);
  for (const PlaybackPin& pin : pins) {
    const StreamTotals t = pin.sink->Writer().Totals();
    std::fprintf(out, "pin %d %s: %" PRId64 " samples, %" PRId64 " bytes", pin.output.index, pin.output.name.c_str(),
                 static_cast<int64_t>(t.samples), static_cast<int64_t>(t.bytes));
    if (t.hasTime) std::fprintf(out, ", first %s, last %s", SecondsText(t.firstStart).c_str(), SecondsText(t.lastStart).c_str());
    // Adds nothing for a pin with no missing entry point, so a run without a seek prints plain
    // lines.
    std::fputs(MissingEntryText(o, playback, pin.sink->Writer()).c_str(), out);
    const LONGLONG units = pin.sink->Writer().VobSubUnits();
    // A negative count means there is no subpicture figure to show; 0 is printed, and the same
    // test decides on the .sub note after the path.
    if (units >= 0) std::fprintf(out, ", %" PRId64 " subpicture units", static_cast<int64_t>(units));
    if (!pin.sink->Writer().StreamPath().empty()) std::fprintf(out, " -> %s", pin.sink->Writer().StreamPath().c_str());
    if (units >= 0) std::fputs(" (+ .sub)", out);
    std::fputs("\n", out);
  }
}
