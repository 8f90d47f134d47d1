/*
 * Takes the picture type from bits 5..3 of byte 5, so 0x10 gives 2.
 */
#include "mpeg/picture_header.h"

namespace mpeg {

int ReadPictureCodingType(const uint8_t* p, size_t cb) {
  if (cb < kPictureHeaderMinBytes) return 0;
  // 00 00 01 00 | temporal_reference[10] picture_coding_type[3] vbv_delay...
  return (p[5] >> 3) & 0x07;
}

}  // namespace mpeg
