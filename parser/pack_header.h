// The MPEG-2 pack header: the system clock reference and the mux rate, from
// which the timeline tells a clock that jumped from one that ran on.
#pragma once

#include "platform.h"

struct PackHeaderInfo {
  ULONGLONG scr;     // system_clock_reference_base, 90 kHz (33 bits)
  DWORD muxRate;     // program_mux_rate, in units of 50 bytes per second; never 0
  LONG cbHeader;     // 14 plus the stuffing bytes
};

// Reads the pack header at p (00 00 01 BA, cb bytes available). FALSE for a
// header that is cut short, an MPEG-1 header, wrong marker bits or a mux
// rate of 0: such a pack says nothing about the clock.
bool ReadPackHeader(const BYTE* p, LONG cb, PackHeaderInfo* pInfo);
