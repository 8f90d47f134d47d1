// ProbeReport: what a recording holds, as probe tells it: every stream and
// private-stream-1 sub-stream the filter met (ITimeshiftInfo), what its own
// first header says (StreamFacts), its language where an IFO names it, the
// pin that carries it or why none does, and the recording's start time and
// duration; with the pins the filter offers and their media types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/graph/host_graph.h"
#include "host/inspect/stream_facts.h"
#include "host/inspect/stream_header_scan.h"
#include "host/inspect/stream_languages.h"
#include "host/inspect/substream_selection.h"
#include "timeshift/timeshift_info.h"

struct ProbeStream {
  int index = 0;                 // in the order the filter met the streams
  StreamKey key;                 // stream id and sub-stream id
  LONG kind = 0;                 // the filter's StreamKind for it, 0 for none
  std::string id;                // as ffprobe writes it: "0x1e0", "0x1c0"; "0x80" in private stream 1
  StreamFacts facts;             // from its first header
  StreamLanguage language;       // from the IFO
  int pin = -1;                  // the output pin that carries it now, -1 for none
  std::string pinName;
  std::string noPin;             // why no pin carries it; empty when one does
  bool hasStart = false;
  double startTime = 0;          // seconds: its first time stamp / 90 kHz
  bool hasDuration = false;      // known only where the whole file was read (--scan)
  double duration = 0;           // seconds, from its first to its last time stamp (not known where the clocks jump)
  int64_t probePackets = 0;      // packets in the probe window
  int64_t packets = 0;           // packets met while the whole file was read
};

struct ProbeReport {
  std::string filename;
  int64_t size = -1;
  bool scanned = false;            // the whole file was read (--scan)
  int64_t probeWindow = 0;         // bytes the filter's probe reads
  int64_t probeRead = 0;           // bytes it read of this file: the window, or less of a shorter file
  std::vector<ProbeStream> streams;
  bool hasStart = false;
  double startTime = 0;            // seconds: the recording's first time stamp
  bool hasDuration = false;
  double duration = 0;             // seconds: to the end of the last picture found near the end of the data
  std::vector<HostOutputPin> pins;
  SubstreamSelection selection;
  // The segments of the recording's timeline: one without clock jumps, one
  // more after each jump (a channel change, recordings joined).
  std::vector<TIMESHIFT_SEGMENT> segments;
};

// How far the clocks of segment k stand from where those of segment k-1
// would have run to by its start, in seconds (signed: a jump back is
// negative).
double ClockJumpSeconds(const TIMESHIFT_SEGMENT& before, const TIMESHIFT_SEGMENT& after);

// Streams the probe shows: elementary streams and private-stream-1
// sub-streams, not padding or navigation.
bool IsShownStream(const TIMESHIFT_STREAM& s);

// Builds the report from a graph whose input is connected (and, with
// bScanned, was played to its end), of a file of `size` bytes. False with a
// reason when the file cannot be read.
bool BuildProbeReport(CHostGraph& graph, const std::string& path, int64_t size, bool bScanned, ProbeReport* pReport,
                      std::string* pError);

// Seconds of a 90 kHz stamp; and of the distance from first to last taken
// modulo 2^33 (a stamp may wrap), read from an hour before the first on, as
// the filter reads it (a continuous recording of more than 13 h 15 min).
double PtsSeconds(int64_t pts);
double PtsSpanSeconds(int64_t first, int64_t last);
