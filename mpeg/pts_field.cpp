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

void WritePtsField(uint64_t pts, uint8_t* out) {
  // '0010' PTS[32..30] '1' | PTS[29..22] | PTS[21..15] '1' | PTS[14..7] | PTS[6..0] '1'
  out[0] = uint8_t(0x21 | ((pts >> 29) & 0x0E));
  out[1] = uint8_t(pts >> 22);
  out[2] = uint8_t(0x01 | ((pts >> 14) & 0xFE));
  out[3] = uint8_t(pts >> 7);
  out[4] = uint8_t(0x01 | ((pts << 1) & 0xFE));
}

}  // namespace mpeg
