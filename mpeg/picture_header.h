// The video picture header: which kind of picture begins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Bytes of a picture header read behind its start code 00 00 01 00, for
// temporal_reference and picture_coding_type.
constexpr size_t kPictureHeaderMinBytes = 6;

// picture_coding_type values.
constexpr int kPictureI = 1;
constexpr int kPictureP = 2;
constexpr int kPictureB = 3;

// The picture_coding_type of the picture header at p (from 00 00 01 00,
// cb bytes available), or 0 when its bytes are not all there.
int ReadPictureCodingType(const uint8_t* p, size_t cb);

}  // namespace mpeg
