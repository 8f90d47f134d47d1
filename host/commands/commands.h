// The host's commands. Each takes the parsed command line and returns the
// exit status; each reports its own failures on the standard error stream.
#pragma once

#include "host/options/host_options.h"

int RunProbe(const HostOptions& options);
// *pStopSignal (if given): the signal that ended the run, 0 for none.
int RunDemux(const HostOptions& options, int* pStopSignal = nullptr);
int RunPlay(const HostOptions& options);
int RunIfo(const HostOptions& options);
int RunPage(const HostOptions& options);
int RunInfo(const HostOptions& options);
int RunDemo(const HostOptions& options);
