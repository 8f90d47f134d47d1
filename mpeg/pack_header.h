// The MPEG-2 pack header: the system clock reference and the mux rate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

struct PackHeader {
  uint64_t scr = 0;      // system_clock_reference_base, 90 kHz (33 bits)
  uint32_t muxRate = 0;  // program_mux_rate, in units of 50 bytes per second; never 0
  size_t cbHeader = 0;   // 14 plus the stuffing bytes
};

// Reads the pack header at p (00 00 01 BA, cb bytes available). False for
// a header that is cut short, an MPEG-1 header, wrong marker bits or a mux
// rate of 0: such a pack says nothing about the clock.
bool ReadPackHeader(const uint8_t* p, size_t cb, PackHeader* pHeader);

}  // namespace mpeg
