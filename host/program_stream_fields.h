// The fields of an MPEG-2 program stream the host writes itself (the
// program stream to standard output, the VobSub .sub): a pack header with
// its SCR and the 5-byte PTS field of a PES header.
#pragma once

#include <cstdint>
#include <vector>

// The 14-byte pack header (no stuffing) with this SCR (90 kHz, 33 bits)
// and program_mux_rate (units of 50 bytes/s).
void AppendPackHeader(int64_t scr, uint32_t muxRate, std::vector<uint8_t>* pOut);
// The PTS field of a PES header whose PTS_DTS_flags are '10'.
void AppendPts(int64_t pts, std::vector<uint8_t>* pOut);
