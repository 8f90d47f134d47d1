#include "host/inspect/probe_report.h"

#include <algorithm>

#include "host/common/text_format.h"
#include "host/inspect/probe_window.h"
#include "host/options/substream_kinds.h"
#include "ifo/stream_kind.h"

namespace {

constexpr int64_t kPtsModulo = int64_t{1} << 33;
// A stamp up to an hour before a stream's first is earlier, as the filter
// reads it; anything else counts forward.
constexpr int64_t kTicksBeforeFirst = int64_t{3600} * 90000;

// The choice of the kind's pin that reaches this sub-stream.
const char* OptionOf(LONG kind) {
  const SubstreamKind* k = FindSubstreamKind(kind);
  return k != nullptr ? k->option : nullptr;
}

const char* PinNameOf(LONG kind) {
  const SubstreamKind* k = FindSubstreamKind(kind);
  return k != nullptr ? k->pinName : nullptr;
}

BYTE SelectedOf(const SubstreamSelection& s, LONG kind) {
  return kind == KIND_AC3 ? s.ac3 : kind == KIND_DTS ? s.dts : kind == KIND_LPCM ? s.lpcm : s.subpicture;
}

// Why no pin carries a stream.
std::string NoPinReason(const ProbeStream& s, const ProbeReport& r) {
  if (s.facts.codecName == "mpeg1video") return "MPEG-1 video: not supported";
  if (s.kind == 0) return "not supported";
  const char* pinName = PinNameOf(s.kind);
  if (pinName != nullptr) {
    for (const HostOutputPin& pin : r.pins) {
      if (pin.name != pinName) continue;
      const BYTE selected = SelectedOf(r.selection, s.kind);
      const std::string now = selected == SUBSTREAM_NONE ? "is off" : "carries " + HexId(selected);
      return "pin " + std::to_string(pin.index) + " " + pin.name + " " + now + "; " + OptionOf(s.kind) + " " +
             HexId(s.key.substreamId) + " selects it";
    }
    // A DTS pin is made only from the stream's own core header.
    if (s.kind == KIND_DTS) {
      return s.probePackets == 0 ? "first met beyond the probe window"
                                 : "no DTS core header in its first packets: the DTS has no pin";
    }
    return std::string("no ") + pinName + " pin; " + OptionOf(s.kind) + " " + HexId(s.key.substreamId) + " makes one";
  }
  if (s.probePackets == 0) return "first met beyond the probe window";
  // The probe read on for a sequence header of the video it met.
  if (s.kind == KIND_VIDEO) {
    const std::string where = r.size < 0 || r.size >= kVideoHeaderSearch
                                  ? "the first " + std::to_string(kVideoHeaderSearch >> 20) + " MiB"
                                  : "its " + std::to_string(r.size) + " bytes";
    return "no sequence header in " + where + ": the video has no pin";
  }
  return "its first packets start no stream the filter knows";
}

}  // namespace

double PtsSeconds(int64_t pts) { return static_cast<double>(pts) / 90000.0; }

double PtsSpanSeconds(int64_t first, int64_t last) {
  int64_t d = ((last - first) % kPtsModulo + kPtsModulo) % kPtsModulo;
  if (d >= kPtsModulo - kTicksBeforeFirst) d -= kPtsModulo;
  return static_cast<double>(d) / 90000.0;
}

double ClockJumpSeconds(const TIMESHIFT_SEGMENT& before, const TIMESHIFT_SEGMENT& after) {
  int64_t d = ((after.llFirstPts - before.llFirstPts) % kPtsModulo + kPtsModulo) % kPtsModulo;
  if (d >= kPtsModulo / 2) d -= kPtsModulo;
  return static_cast<double>(d) / 90000.0 - static_cast<double>(after.rtStart - before.rtStart) / 1e7;
}

bool IsShownStream(const TIMESHIFT_STREAM& s) {
  if (s.bStreamId >= 0xC0 && s.bStreamId <= 0xEF) return true;
  return s.bStreamId == 0xBD;
}

bool BuildProbeReport(CHostGraph& graph, const std::string& path, int64_t size, bool bScanned, ProbeReport* pReport,
                      std::string* pError) {
  ProbeReport& r = *pReport;
  r.filename = path;
  r.size = size;
  r.scanned = bScanned;
  r.probeWindow = kProbeWindow;
  r.probeRead = size < 0 ? 0 : std::min<int64_t>(size, kProbeWindow);
  r.pins = graph.Outputs();
  r.selection = SubstreamSelection::Read(graph.Control());
  r.selection.SeparateDts(graph.MetStreams());
  StreamInfoTable table{};
  graph.Control()->GetStreamInfo(&table);

  std::vector<StreamKey> keys;
  for (const TIMESHIFT_STREAM& met : graph.MetStreams()) {
    if (!IsShownStream(met)) continue;
    ProbeStream s;
    s.index = static_cast<int>(r.streams.size());
    s.key.streamId = met.bStreamId;
    s.key.hasSubstream = met.bHasSubstream != 0;
    s.key.substreamId = met.bSubstreamId;
    s.kind = met.kind;
    s.id = s.key.hasSubstream ? HexId(met.bSubstreamId) : HexId(0x100u | met.bStreamId);
    s.language = FindStreamLanguage(table, met.bStreamId, met.bSubstreamId);
    s.pin = met.iPin;
    s.probePackets = met.cProbePackets;
    s.packets = met.cPackets;
    s.hasStart = met.bHasPts != 0;
    s.startTime = PtsSeconds(met.llFirstPts);
    // A subtitle's stamps tell when lines appear, not how long the stream is.
    if (bScanned && met.bHasPts && met.kind != KIND_SUBPICTURE) {
      s.hasDuration = true;
      s.duration = PtsSpanSeconds(met.llFirstPts, met.llLastPts);
    }
    keys.push_back(s.key);
    r.streams.push_back(s);
  }

  CStreamHeaderScan scan;
  if (!scan.Scan(path, keys, bScanned ? UINT64_MAX : CStreamHeaderScan::kDefaultLimit, pError)) return false;
  double frameSeconds = 0;
  for (ProbeStream& s : r.streams) {
    s.facts = scan.Facts(s.key);
    if (s.facts.codecType == "video" && s.facts.frameRateNum > 0 && frameSeconds == 0) {
      frameSeconds = double(s.facts.frameRateDen) / s.facts.frameRateNum;
    }
    if (s.pin >= 0 && static_cast<size_t>(s.pin) < r.pins.size()) {
      s.pinName = r.pins[static_cast<size_t>(s.pin)].name;
    } else {
      s.pin = -1;
      s.noPin = NoPinReason(s, r);
    }
    // A picture lasts a frame beyond its time stamp.
    if (s.hasDuration && s.facts.codecType == "video") s.duration += frameSeconds;
  }

  TIMESHIFT_TIME_SPAN span{};
  if (SUCCEEDED(graph.Info()->GetTimeSpan(&span)) && span.bHasFirst) {
    r.hasStart = true;
    r.startTime = PtsSeconds(span.llFirstPts);
    if (span.bHasLast) {
      r.hasDuration = true;
      r.duration = static_cast<double>(span.rtLast) / 1e7 + frameSeconds;
    }
  }
  // After the span: its search of the end of the data maps the jumps there.
  LONG cSegments = 0;
  if (SUCCEEDED(graph.Info()->GetSegments(0, nullptr, &cSegments)) && cSegments > 0) {
    r.segments.resize(static_cast<size_t>(cSegments));
    LONG cGot = 0;
    if (FAILED(graph.Info()->GetSegments(cSegments, r.segments.data(), &cGot))) cGot = 0;
    r.segments.resize(static_cast<size_t>(std::min(cGot, cSegments)));
  }
  // The last segment ends where the data ends now, though the reader may not
  // have read it.
  if (!r.segments.empty() && r.hasDuration) {
    TIMESHIFT_SEGMENT& last = r.segments.back();
    last.rtEnd = std::max<REFERENCE_TIME>(last.rtEnd, static_cast<REFERENCE_TIME>(r.duration * 1e7 + 0.5));
  }
  // Where the clocks jump, a stream's first and last stamps say nothing of
  // how long it lasts.
  if (r.segments.size() > 1) {
    for (ProbeStream& s : r.streams) s.hasDuration = false;
  }
  return true;
}
