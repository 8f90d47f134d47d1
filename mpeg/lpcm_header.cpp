#include "mpeg/lpcm_header.h"

namespace mpeg {

bool ReadLpcmHeader(const uint8_t* q, size_t cb, LpcmHeader* pHeader) {
  if (cb < kLpcmHeaderBytes) return false;
  // sub_stream_id[8] number_of_frames[8] first_access_unit[16] |
  // emphasis mute reserved frame_number[5] |
  // quantisation_word_length[2] sampling_frequency[2] reserved number_of_channels[3] |
  // dynamic_range[8]
  pHeader->wordLengthCode = q[5] >> 6;
  pHeader->rateCode = (q[5] >> 4) & 3;
  pHeader->channels = (q[5] & 7) + 1;
  return true;
}

}  // namespace mpeg
