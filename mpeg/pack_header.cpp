#include "mpeg/pack_header.h"

namespace mpeg {

bool ReadPackHeader(const uint8_t* p, size_t cb, PackHeader* pHeader) {
  if (cb < 14 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) return false;
  // '01' SCR[32..30] marker SCR[29..28] | SCR[27..20] | SCR[19..15] marker SCR[14..13] |
  // SCR[12..5] | SCR[4..0] marker ext[8..7] | ext[6..0] marker |
  // mux_rate[21..14] | mux_rate[13..6] | mux_rate[5..0] marker marker
  if ((p[4] & 0xC0) != 0x40 || (p[4] & 0x04) == 0 || (p[6] & 0x04) == 0 || (p[8] & 0x04) == 0 ||
      (p[9] & 0x01) == 0 || (p[12] & 0x03) != 0x03) {
    return false;
  }
  pHeader->scr = (uint64_t((p[4] >> 3) & 7) << 30) | (uint64_t(p[4] & 3) << 28) | (uint64_t(p[5]) << 20) |
                 (uint64_t(p[6] >> 3) << 15) | (uint64_t(p[6] & 3) << 13) | (uint64_t(p[7]) << 5) |
                 uint64_t(p[8] >> 3);
  pHeader->muxRate = (uint32_t(p[10]) << 14) | (uint32_t(p[11]) << 6) | uint32_t(p[12] >> 2);
  pHeader->cbHeader = 14 + (p[13] & 7);
  return pHeader->muxRate != 0;
}

}  // namespace mpeg
