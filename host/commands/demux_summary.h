// What demux prints when a run is over: why it ended, how much of the file
// was read, where a seek landed, and one line per pin (or the same as one
// JSON object), on standard output, or on standard error when standard
// output carries the streams.
#pragma once

#include <string>
#include <vector>

#include "host/options/host_options.h"
#include "host/player/playback.h"
#include "host/sinks/seek_landing.h"

// How the run ended, as the summary states it.
struct DemuxEnd {
  std::string reason;        // e.g. "the recording is finished", "interrupted by SIGINT"
  LONGLONG endDelayMs = -1;  // from seeing the reader had handed over every byte to the end, -1 when not
  bool pathNamesAnother = false;  // the recording's path names another file now (renamed over it)
};

// extraPins: the pins of the run's extra tracks (CDemuxTracks), listed with
// the playback's own in pin order.
void PrintDemuxSummary(const HostOptions& o, const CPlayback& playback, const std::vector<PlaybackPin>& extraPins,
                       const RunObservation& last, const DemuxEnd& end);

// Where the seek of the run landed, in stream seconds, and how (in the
// data, at the live edge, or still held: undecided); false without a
// landing time.
bool SeekLandingSeconds(const HostOptions& o, const CPlayback& playback, double* pSeconds, LandingState* pHow);
