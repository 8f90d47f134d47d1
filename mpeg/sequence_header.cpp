/*
 * Decodes the bit fields of a sequence header and of its MPEG-2 extension, and turns a frame rate
 * code into a fraction. Both readers fill a local struct and copy it out only on success, so a
 * false return leaves the caller's output as it was. The extension's high bits are not merged with
 * the header's values here.
 */
#include "mpeg/sequence_header.h"

namespace mpeg {

bool ReadSequenceHeader(const uint8_t* p, size_t cb, SequenceHeader* pHeader) {
  if (cb < kSequenceHeaderMinBytes) return false;
  // 00 00 01 B3 | horizontal_size[12] vertical_size[12] |
  // aspect_ratio_information[4] frame_rate_code[4] |
  // bit_rate_value[18] marker vbv_buffer_size[10] constrained
  // load_intra_quantiser_matrix [intra[64]] load_non_intra_quantiser_matrix ...
  SequenceHeader h;
  // Byte 5 is shared: bytes 2D 02 40 give width 0x2D0 = 720 and height 0x240 = 576.
  h.width = (int(p[4]) << 4) | (p[5] >> 4);
  h.height = (int(p[5] & 0x0F) << 8) | p[6];
  h.aspectRatioCode = p[7] >> 4;
  h.frameRateCode = p[7] & 0x0F;
  h.bitRateValue = (uint32_t(p[8]) << 10) | (uint32_t(p[9]) << 2) | (p[10] >> 6);
  h.bMarker = (p[10] & 0x20) != 0;
  h.bIntraMatrix = (p[11] & 0x02) != 0;
  if (!h.bIntraMatrix) {
    h.bNonIntraMatrix = (p[11] & 0x01) != 0;
  } else {
    // The intra matrix runs to byte 75, whose bit 0 is the non-intra flag.
    if (cb < kSequenceHeaderMinBytes + 64) return false;
    h.bNonIntraMatrix = (p[75] & 0x01) != 0;
  }
  h.cbHeader = kSequenceHeaderMinBytes + (h.bIntraMatrix ? 64 : 0) + (h.bNonIntraMatrix ? 64 : 0);
  // Only here is room for the non-intra matrix checked; with both flags set, cb must reach 140.
  if (h.cbHeader > cb) return false;
  *pHeader = h;
  return true;
}

bool FrameRateOf(int frameRateCode, int* pNum, int* pDen) {
  struct Rate {
    int num;
    int den;
  };
  // Slot 0 is a filler so that codes index the table directly; the range check below keeps it
  // unused.
  static constexpr Rate kRates[9] = {{0, 0},        {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                     {30, 1},       {50, 1},       {60000, 1001}, {60, 1}};
  if (frameRateCode < 1 || frameRateCode > 8) return false;
  *pNum = kRates[frameRateCode].num;
  *pDen = kRates[frameRateCode].den;
  return true;
}

bool ReadSequenceExtension(const uint8_t* e, size_t cb, SequenceExtension* pExtension) {
  if (cb < kSequenceExtensionMinBytes) return false;
  // extension_start_code_identifier[4] escape profile[3] | level[4]
  // progressive chroma_format[2] horizontal_size_extension[2] |
  // vertical_size_extension[2] bit_rate_extension[12] marker |
  // vbv_buffer_size_extension[8] | low_delay frame_rate_extension_n[2]
  // frame_rate_extension_d[5]
  SequenceExtension x;
  x.extensionId = e[0] >> 4;
  x.bEscape = (e[0] & 0x08) != 0;
  x.profile = e[0] & 0x07;
  x.level = e[1] >> 4;
  x.bProgressive = (e[1] & 0x08) != 0;
  x.chromaFormat = (e[1] >> 1) & 3;
  // The high bit ends e[1] and the low bit starts e[2]: 1 and 0 give 2.
  x.horizontalSizeExtension = ((e[1] & 1) << 1) | (e[2] >> 7);
  x.verticalSizeExtension = (e[2] >> 5) & 3;
  x.bitRateExtension = (uint32_t(e[2] & 0x1F) << 7) | (e[3] >> 1);
  if (cb >= kSequenceExtensionBytes) {
    x.bFrameRateExtension = true;
    x.frameRateExtensionN = (e[5] >> 5) & 3;
    x.frameRateExtensionD = e[5] & 0x1F;
  }
  *pExtension = x;
  return true;
}

}  // namespace mpeg
