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

// Bytes from the start code to the end of the clock reference's base.
constexpr size_t kPackClockBytes = 9;

// Reads the system clock reference base of the pack header at p (00 00 01
// BA, cb bytes available), checking only the '01' prefix and the markers
// around it. False for fewer than kPackClockBytes bytes, another start
// code, an MPEG-1 pack header or a broken marker.
bool ReadPackClock(const uint8_t* p, size_t cb, uint64_t* pScr);

// Reads the pack header at p (00 00 01 BA, cb bytes available). False for
// a header that is cut short, an MPEG-1 header, wrong marker bits or a mux
// rate of 0: such a pack says nothing about the clock.
bool ReadPackHeader(const uint8_t* p, size_t cb, PackHeader* pHeader);

// Bytes of a pack header without stuffing.
constexpr size_t kPackHeaderBytes = 14;

// Writes a pack header without stuffing: the 33 low bits of scr (its
// extension 0) and the 22 low bits of muxRate, every marker bit set.
void WritePackHeader(uint64_t scr, uint32_t muxRate, uint8_t* out);

}  // namespace mpeg
