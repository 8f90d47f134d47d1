// The committed references the Windows tests compare with: what the Linux
// build's filter delivers (reference/outputs.txt, one StreamSummary line per
// pin and scenario) and what a separate demuxer extracted from the bundled
// sample (host/sample/reference.txt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wintypes.h"

// The lines of one scenario of reference/outputs.txt, in pin order.
std::vector<std::string> LinuxReference(const char* scenario);
// The sample count a reference line states; -1 when it states none.
LONG ReferenceSampleCount(const std::string& line);

// One stream of the demuxer's reference of the sample.
struct DemuxedStream {
  size_t size = 0;   // its bytes
  uint64_t fnv = 0;  // their FNV-1a 64 hash
};

// The stream of that id ("0xE0", "0xBD/0x81"...); false when there is none.
bool FindDemuxedStream(const std::string& id, DemuxedStream* pStream);
