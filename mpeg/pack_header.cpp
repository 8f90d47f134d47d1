/*
 * Converts between the bit-packed MPEG-2 pack header and plain numbers. The full read builds on
 * the clock read, which needs fewer bytes, then adds mux rate and length. The writer sets the
 * marker bits both readers demand.
 */
#include "mpeg/pack_header.h"

namespace mpeg {

bool ReadPackClock(const uint8_t* p, size_t cb, uint64_t* pScr) {
  if (cb < kPackClockBytes || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) return false;
  // '01' SCR[32..30] marker SCR[29..28] | SCR[27..20] | SCR[19..15] marker SCR[14..13] |
  // SCR[12..5] | SCR[4..0] marker ext[8..7]
  if ((p[4] & 0xC0) != 0x40 || (p[4] & 0x04) == 0 || (p[6] & 0x04) == 0 || (p[8] & 0x04) == 0) return false;
  *pScr = (uint64_t((p[4] >> 3) & 7) << 30) | (uint64_t(p[4] & 3) << 28) | (uint64_t(p[5]) << 20) |
          (uint64_t(p[6] >> 3) << 15) | (uint64_t(p[6] & 3) << 13) | (uint64_t(p[7]) << 5) | uint64_t(p[8] >> 3);
  return true;
}

bool ReadPackHeader(const uint8_t* p, size_t cb, PackHeader* pHeader) {
  if (cb < 14) return false;
  // ... | ext[6..0] marker | mux_rate[21..14] | mux_rate[13..6] |
  // mux_rate[5..0] marker marker | reserved[5] pack_stuffing_length[3]
  uint64_t scr = 0;
  // The clock goes to a local first, so a broken marker leaves *pHeader untouched.
  if (!ReadPackClock(p, cb, &scr) || (p[9] & 0x01) == 0 || (p[12] & 0x03) != 0x03) return false;
  pHeader->scr = scr;
  pHeader->muxRate = (uint32_t(p[10]) << 14) | (uint32_t(p[11]) << 6) | uint32_t(p[12] >> 2);
  // Gives 14 to 21; the stuffing bytes themselves are not checked against cb.
  pHeader->cbHeader = 14 + (p[13] & 7);
  // A zero rate fails only after the fields are stored, so *pHeader has changed by then.
  return pHeader->muxRate != 0;
}

void WritePackHeader(uint64_t scr, uint32_t muxRate, uint8_t* out) {
  // For example, scr 90000 (one second) gives bytes 4 to 8 as 44 00 16 FC 84, which ReadPackClock
  // turns back into 90000.
  const uint8_t header[kPackHeaderBytes] = {
      0x00, 0x00, 0x01, 0xBA,
      // '01' SCR[32..30] '1' SCR[29..28] | SCR[27..20] | SCR[19..15] '1' SCR[14..13] |
      // SCR[12..5] | SCR[4..0] '1' ext[8..7] | ext[6..0] '1' (ext 0)
      uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
      uint8_t(scr >> 20),
      uint8_t(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 0x03)),
      uint8_t(scr >> 5),
      uint8_t(0x04 | ((scr << 3) & 0xF8)),
      0x01,
      // program_mux_rate(22) '11'
      uint8_t(muxRate >> 14), uint8_t(muxRate >> 6), uint8_t(((muxRate << 2) & 0xFC) | 0x03),
      // reserved '11111', pack_stuffing_length 0
      0xF8,
  };
  for (size_t i = 0; i < kPackHeaderBytes; ++i) out[i] = header[i];
}

}  // namespace mpeg
