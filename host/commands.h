// The host's commands. Each takes the parsed command line and returns the
// exit status; each reports its own failures on the standard error stream.
#pragma once

#include <functional>

#include "host/host_options.h"

int RunProbe(const HostOptions& options);
int RunDemux(const HostOptions& options);
int RunPlay(const HostOptions& options);
int RunIfo(const HostOptions& options);
int RunPage(const HostOptions& options);
int RunInfo(const HostOptions& options);
int RunDemo(const HostOptions& options);

// What `play` adds to a demux run whose standard output is a player's
// pipe: a signal ends the run, and the player must let go of a write that
// may be blocked on that pipe before the graph can stop.
struct DemuxHooks {
  std::function<void()> onInterrupted;  // called once a signal ended the run, before the graph stops
};
int RunDemux(const HostOptions& options, const DemuxHooks& hooks);
