// The fields of an MPEG-2 program stream the host writes itself (the
// program stream to standard output, the VobSub .sub): a pack header with
// its SCR and the 5-byte PTS field of a PES header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The rate both write into their headers: 10.08 Mbit/s, a DVD's, in units
// of 50 bytes/s.
constexpr uint32_t kDvdMuxRate = 25200;

// The 14-byte pack header (no stuffing) with this SCR (90 kHz, 33 bits)
// and program_mux_rate (units of 50 bytes/s).
void AppendPackHeader(int64_t scr, uint32_t muxRate, std::vector<uint8_t>* pOut);
// The PTS field of a PES header whose PTS_DTS_flags are '10'.
void AppendPts(int64_t pts, std::vector<uint8_t>* pOut);
// The PTS and DTS fields of a PES header whose PTS_DTS_flags are '11'.
void AppendPtsAndDts(int64_t pts, int64_t dts, std::vector<uint8_t>* pOut);
// A 16-bit big-endian field (a PES packet length, a header length).
void AppendBigEndian16(size_t v, std::vector<uint8_t>* pOut);
