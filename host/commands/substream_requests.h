// The sub-streams a command line asked for (--ac3, --lpcm, --sub) that the
// filter never met in what it read: a run that writes an empty file for
// one must say so, and end with status 1.
#pragma once

#include <string>
#include <vector>

#include "host/options/host_options.h"
#include "timeshift/timeshift_info.h"

// One line per id asked for that no stream met carries ("--sub off" asks
// for none), naming the sub-streams of that kind that were met.
std::vector<std::string> UnmetSubstreamWarnings(const HostOptions& options, const std::vector<TIMESHIFT_STREAM>& met);
