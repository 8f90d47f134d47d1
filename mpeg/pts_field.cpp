#include "mpeg/pts_field.h"

namespace mpeg {

bool ReadPtsField(const uint8_t* b, uint64_t* pPts) {
  // '001x' PTS[32..30] marker | PTS[29..22] | PTS[21..15] marker |
  // PTS[14..7] | PTS[6..0] marker
  if ((b[0] & 0xE0) != 0x20 || (b[2] & 1) == 0 || (b[4] & 1) == 0) return false;
  *pPts = (uint64_t((b[0] >> 1) & 7) << 30) | (uint64_t((uint32_t(b[1]) << 7) | (b[2] >> 1)) << 15) |
          uint64_t((uint32_t(b[3]) << 7) | (b[4] >> 1));
  return true;
}

}  // namespace mpeg
