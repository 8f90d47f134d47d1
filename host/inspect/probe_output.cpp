/*
 * Turns a finished ProbeReport into the two forms in which probe prints it, a text listing and a
 * JSON document, without opening the recording or asking the filter anything. Both writers read
 * the same streams, pins and segments, and both take the clock jump between neighbouring segments
 * from ClockJumpSeconds. Facts that are unknown are mostly left out rather than printed as zeros.
 * The writers rely on BuildProbeReport having set each stream's pin either to a valid position in
 * the report's pins or to -1 with a reason.
 */
#include "host/inspect/probe_output.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "host/inspect/media_type_facts.h"

namespace {

// The attribute makes the compiler check each call's arguments against its format string, as it
// does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs a list of its own, copied before
  // the first is read.
  va_list again;
  va_copy(again, args);
  // A file name can be longer than any fixed buffer: measure first.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The length passed counts the terminating zero, which lands on the string's own terminator. A
  // negative n, a formatting error, skips this and gives an empty string.
  if (n > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

// Gives an empty string when the rate is unknown, which callers test before adding a comma. 25/1
// prints as "25 fps", 30000/1001 as "29.970 fps".
std::string FrameRate(const StreamFacts& f) {
  if (f.frameRateNum <= 0 || f.frameRateDen <= 0) return "";
  if (f.frameRateDen == 1) return Format("%d fps", f.frameRateNum);
  return Format("%.3f fps", double(f.frameRateNum) / f.frameRateDen);
}

// "mpeg2video (Main), 720x576, DAR 4:3, 25 fps, 8000 kb/s".
std::string FactsText(const StreamFacts& f) {
  std::string text = f.codecName.empty() ? "unknown" : f.codecName;
  if (!f.profile.empty()) text += " (" + f.profile + ")";
  // Without a header the sizes and rates below are only defaults, so the line ends here. Subtitles
  // and unknown types get no remark, as no header is looked for in them.
  if (!f.hasHeader) {
    if (f.codecType == "video" || f.codecType == "audio") text += ", no header found";
    return text;
  }
  if (f.codecType == "video") {
    text += Format(", %dx%d", f.width, f.height);
    if (!f.displayAspectRatio.empty()) text += ", DAR " + f.displayAspectRatio;
    if (!FrameRate(f).empty()) text += ", " + FrameRate(f);
  } else if (f.codecType == "audio") {
    if (f.layer > 0) text += Format(" (layer %d)", f.layer);
    text += Format(", %d Hz, %s", f.sampleRate, f.channelLayout.c_str());
    if (f.bitsPerSample > 0) text += Format(", %d bit", f.bitsPerSample);
  }
  // A rate of 0 means the header stated none. The division drops the remainder: 1411200 bits per
  // second prints as 1411 kb/s.
  text += f.bitRate > 0 ? Format(", %" PRId64 " kb/s", f.bitRate / 1000) : std::string(", variable bit rate");
  return text;
}

// A jump of the clocks: in hours when it is one of hours.
std::string JumpText(double seconds) {
  // 360 seconds is 0.1 h, the smallest step the hour form can show. The sign is printed for jumps
  // forward too: 5400 gives "+1.5 h", -12.34 gives "-12.3 s".
  if (seconds >= 360 || seconds <= -360) return Format("%+.1f h", seconds / 3600);
  return Format("%+.1f s", seconds);
}

}  // namespace

std::string FfprobeSeconds(double seconds) { return Format("%.6f", seconds); }

// Builds the listing from top to bottom: the recording, its segments, its streams, the pins
// without a stream, the media types if asked for, and the selected sub-streams.
std::string ProbeText(const ProbeReport& r, bool bTypes) {
  std::string out = Format("%s: %" PRId64 " bytes", r.filename.c_str(), r.size);
  if (r.hasStart) out += ", start " + Format("%.3f s", r.startTime);
  if (r.hasDuration) out += ", duration " + Format("%.3f s", r.duration);
  out += r.scanned ? ", the whole file read" : Format(", streams met in the first %" PRId64 " bytes", r.probeRead);
  out += "\n";
  // An unknown size is -1 and gets no remark. A file of exactly the window's size gets neither
  // this note nor the --scan hint near the end.
  if (!r.scanned && r.size >= 0 && r.size < r.probeWindow) {
    out += Format("the probe read all %" PRId64 " bytes, less than its %" PRId64
                  "-byte window: streams that start later are not listed\n",
                  r.size, r.probeWindow);
  }
  // Where the clocks jump: each segment, where it begins in the file and on
  // the timeline, and how far its clocks jumped.
  for (size_t k = 0; r.segments.size() > 1 && k < r.segments.size(); ++k) {
    // The loop runs only with two or more segments, so a recording whose clocks never jump lists
    // none.
    const TIMESHIFT_SEGMENT& seg = r.segments[k];
    out += Format("  segment %zu at byte %" PRId64 ": ", k + 1, static_cast<int64_t>(seg.llStart));
    // The first segment has nothing before it to jump from. If one segment starts at stamp 900000
    // (10 s) and the next, 60 s later on the timeline, at 9900000 (110 s), the clocks moved 100 s
    // in 60 s and this prints "+40.0 s".
    if (k > 0) out += "clocks jump " + JumpText(ClockJumpSeconds(r.segments[k - 1], seg)) + ", ";
    // Segment times count units of 100 ns, hence the division by 1e7. The first figure is the
    // segment's length, the second its start.
    out += Format("%.1f s from %.1f s\n", double(seg.rtEnd - seg.rtStart) / 1e7, double(seg.rtStart) / 1e7);
  }
  for (const ProbeStream& s : r.streams) {
    std::string type = s.facts.codecType.empty() ? "data" : s.facts.codecType;
    out += Format("  stream %d  %-6s %-8s  %s", s.index, s.id.c_str(), type.c_str(), FactsText(s.facts).c_str());
    if (!s.language.name.empty()) out += ", " + s.language.name;
    if (s.hasStart) out += Format(", start %.3f s", s.startTime);
    if (s.hasDuration) out += Format(", %.3f s", s.duration);
    // The packet count covers the whole file, so it is shown only after a scan.
    if (r.scanned) out += Format(", %" PRId64 " packet%s", s.packets, s.packets == 1 ? "" : "s");
    out += s.pin >= 0 ? Format("  -> pin %d %s", s.pin, s.pinName.c_str()) : "  (no pin: " + s.noPin + ")";
    out += "\n";
  }
  // Pins that carry no stream met (an IFO forced them, or their stream
  // lies beyond what was read).
  for (const HostOutputPin& pin : r.pins) {
    // Several streams can be listed against the pins, so a pin counts as empty only once every
    // stream has been compared with its index.
    bool bCarries = false;
    for (const ProbeStream& s : r.streams) bCarries = bCarries || s.pin == pin.index;
    if (!bCarries) out += Format("  pin %d %s carries no stream met so far\n", pin.index, pin.name.c_str());
  }
  if (bTypes) {
    for (const HostOutputPin& pin : r.pins) {
      out += Format("pin %d %s\n", pin.index, pin.name.c_str());
      for (size_t i = 0; i < pin.types.size(); ++i) {
        out += Format("  type %zu: %s\n", i, MediaTypeLine(DescribeMediaType(pin.types[i])).c_str());
      }
    }
  }
  if (!r.scanned && r.size > r.probeWindow) out += "(--scan reads the whole file, to meet streams that start later)\n";
  out += "sub-streams: " + r.selection.Text() + "\n";
  return out;
}

namespace {

// The pixel aspect ratio, "16:15", from the display aspect ratio "4:3" and
// the picture size, reduced; empty when either is unknown.
std::string SampleAspectRatio(const StreamFacts& f) {
  // Pixel aspect is display aspect times height over width. For 4:3 at 720x576 that is 4*576 :
  // 3*720 = 2304:2160, and dividing by their common divisor 144 gives 16:15. An empty or
  // differently written ratio fails to yield two numbers and returns an empty string; refusing
  // zeros keeps the divisor above zero.
  unsigned long long dx = 0, dy = 0;
  if (f.width <= 0 || f.height <= 0 || std::sscanf(f.displayAspectRatio.c_str(), "%llu:%llu", &dx, &dy) != 2 || dx == 0 ||
      dy == 0) {
    return "";
  }
  const unsigned long long x = dx * static_cast<unsigned long long>(f.height);
  const unsigned long long y = dy * static_cast<unsigned long long>(f.width);
  const unsigned long long g = std::gcd(x, y);
  return Format("%llu:%llu", x / g, y / g);
}

}  // namespace

// Writes one object holding "streams" and "format". Each Key must be followed by exactly one
// value, object or array, and each Begin by its End, so an optional key and its value stay under
// the same condition.
void WriteProbeJson(CJsonWriter& json, const ProbeReport& r) {
  json.BeginObject();
  json.Key("streams").BeginArray();
  for (const ProbeStream& s : r.streams) {
    const StreamFacts& f = s.facts;
    json.BeginObject();
    json.Key("index").Int(s.index);
    if (!f.codecName.empty()) json.Key("codec_name").String(f.codecName);
    if (!f.codecLongName.empty()) json.Key("codec_long_name").String(f.codecLongName);
    if (!f.profile.empty()) json.Key("profile").String(f.profile);
    // Written even when the type is unknown, with the same "data" fallback as the text listing.
    json.Key("codec_type").String(f.codecType.empty() ? "data" : f.codecType);
    if (f.hasHeader && f.codecType == "video") {
      json.Key("width").Int(f.width);
      json.Key("height").Int(f.height);
      const std::string sar = SampleAspectRatio(f);
      if (!sar.empty()) json.Key("sample_aspect_ratio").String(sar);
      if (!f.displayAspectRatio.empty()) json.Key("display_aspect_ratio").String(f.displayAspectRatio);
      // An unknown rate comes out as "0/0", so both rate keys are there for any video with a
      // header.
      json.Key("r_frame_rate").String(Format("%d/%d", f.frameRateNum, f.frameRateDen));
      // MPEG-2 video has one frame rate throughout: the average is that rate.
      json.Key("avg_frame_rate").String(Format("%d/%d", f.frameRateNum, f.frameRateDen));
    }
    if (f.hasHeader && f.codecType == "audio") {
      // ffprobe writes sample rates, bit rates, sizes and times as strings but channels and
      // picture sizes as numbers; the value types here follow that.
      json.Key("sample_rate").String(std::to_string(f.sampleRate));
      json.Key("channels").Int(f.channels);
      json.Key("channel_layout").String(f.channelLayout);
      // The word length of LPCM samples, where ffprobe puts it.
      if (f.bitsPerSample > 0) json.Key("bits_per_raw_sample").String(std::to_string(f.bitsPerSample));
    }
    json.Key("id").String(s.id);
    if (s.hasStart) json.Key("start_time").String(FfprobeSeconds(s.startTime));
    if (s.hasDuration) json.Key("duration").String(FfprobeSeconds(s.duration));
    // A video sequence header states the highest rate the stream may have,
    // not what it has; an audio header the rate of its frames.
    if (f.hasHeader && f.bitRate > 0) {
      json.Key(f.codecType == "video" ? "max_bit_rate" : "bit_rate").String(std::to_string(f.bitRate));
    }
    if (!s.language.code.empty()) {
      json.Key("tags").BeginObject();
      json.Key("language").String(s.language.code);
      json.EndObject();
    }
    // Facts that ffprobe has no key for go into an object of their own, apart from its keys.
    json.Key("directshow").BeginObject();
    json.Key("stream_id").Int(s.key.streamId);
    if (s.key.hasSubstream) json.Key("substream_id").Int(s.key.substreamId);
    json.Key("kind").Int(s.kind);
    json.Key("probe_packets").Int(s.probePackets);
    if (r.scanned) json.Key("packets").Int(s.packets);
    if (!s.language.name.empty()) json.Key("language_name").String(s.language.name);
    if (s.pin >= 0) {
      json.Key("pin").Int(s.pin);
      json.Key("pin_name").String(s.pinName);
      json.Key("types").BeginArray();
      // Here the stream's pin number serves as a position in the report's pins. BuildProbeReport
      // turns a number outside that range into -1, which takes the other branch.
      for (const CMediaType& type : r.pins[static_cast<size_t>(s.pin)].types) WriteMediaTypeJson(json, DescribeMediaType(type));
      json.EndArray();
    } else {
      // The key stays present as null, so a reader can tell a stream without a pin without testing
      // for a missing key.
      json.Key("pin").Null();
      json.Key("no_pin").String(s.noPin);
    }
    json.EndObject();
    json.EndObject();
  }
  json.EndArray();
  json.Key("format").BeginObject();
  json.Key("filename").String(r.filename);
  json.Key("nb_streams").Int(static_cast<int64_t>(r.streams.size()));
  json.Key("format_name").String("mpeg");
  if (r.hasStart) json.Key("start_time").String(FfprobeSeconds(r.startTime));
  if (r.hasDuration) json.Key("duration").String(FfprobeSeconds(r.duration));
  json.Key("size").String(std::to_string(r.size));
  json.Key("probe_window").Int(r.probeWindow);
  json.Key("probe_read").Int(r.probeRead);
  json.Key("directshow").BeginObject();
  json.Key("scanned").Bool(r.scanned);
  json.Key("pins").BeginArray();
  for (const HostOutputPin& pin : r.pins) {
    json.BeginObject();
    json.Key("index").Int(pin.index);
    json.Key("name").String(pin.name);
    json.Key("types").BeginArray();
    for (const CMediaType& type : pin.types) WriteMediaTypeJson(json, DescribeMediaType(type));
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("substreams");
  r.selection.WriteJson(json);
  json.Key("segments").BeginArray();
  // Unlike the text listing, this also writes the segment of a recording that has just one.
  for (size_t k = 0; k < r.segments.size(); ++k) {
    const TIMESHIFT_SEGMENT& seg = r.segments[k];
    json.BeginObject();
    json.Key("start_byte").Int(seg.llStart);
    // A negative end means no end byte is known, and is written as null rather than as an offset.
    if (seg.llEnd >= 0) {
      json.Key("end_byte").Int(seg.llEnd);
    } else {
      json.Key("end_byte").Null();
    }
    // Stamps go out as raw 90 kHz ticks, while the times below are converted from 100 ns units to
    // seconds.
    json.Key("first_pts").Int(seg.llFirstPts);
    json.Key("last_pts").Int(seg.llLastPts);
    json.Key("start_time").String(FfprobeSeconds(double(seg.rtStart) / 1e7));
    json.Key("duration").String(FfprobeSeconds(double(seg.rtEnd - seg.rtStart) / 1e7));
    if (k > 0) json.Key("clock_jump").String(FfprobeSeconds(ClockJumpSeconds(r.segments[k - 1], seg)));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  json.EndObject();
  json.EndObject();
}
