// The few ways the host writes numbers for people: a stream or sub-stream
// id as 0xNN, a stream time in seconds with milliseconds.
#pragma once

#include <string>

#include "wintypes.h"

// "0x80": the low byte of v, two upper-case hex digits (the page's and
// the IFO listing's way).
std::string HexByte(int v);
// "0x1e0", "0xa0": v in lower-case hex, as few digits as it takes (the
// probe's way, after ffprobe's stream ids; sub-stream ids always take two).
std::string HexId(unsigned v);
// "12.345 s": a time in 100 ns units.
std::string SecondsText(REFERENCE_TIME rt);
