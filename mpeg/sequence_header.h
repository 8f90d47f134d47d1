// The video sequence header and the MPEG-2 sequence extension.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Bytes of a sequence header without quantiser matrices, and with both.
constexpr size_t kSequenceHeaderMinBytes = 12;
constexpr size_t kSequenceHeaderMaxBytes = 140;

// The fields of a sequence header, read as they stand.
struct SequenceHeader {
  int width = 0;                 // horizontal_size_value (12 bits)
  int height = 0;                // vertical_size_value (12 bits)
  int aspectRatioCode = 0;       // aspect_ratio_information
  int frameRateCode = 0;         // frame_rate_code
  uint32_t bitRateValue = 0;     // bit_rate_value (18 bits, units of 400 bit/s); 0x3FFFF: variable
  bool bMarker = false;          // the marker bit after the bit rate, which must be set
  bool bIntraMatrix = false;     // load_intra_quantiser_matrix
  bool bNonIntraMatrix = false;  // load_non_intra_quantiser_matrix
  size_t cbHeader = 0;           // 12, 76 or 140 with the matrices
};

// Reads the sequence header at p (from 00 00 01 B3, cb bytes available).
// False when the bytes do not hold the whole header with its matrices
// (reading the second matrix's flag needs the first matrix); the marker
// and the reserved or forbidden codes are the callers' rules.
bool ReadSequenceHeader(const uint8_t* p, size_t cb, SequenceHeader* pHeader);

// The frame rate frame_rate_code 1-8 names, as frames per second *pNum /
// *pDen (24000/1001 ... 60/1); false for 0 and the reserved codes 9-15.
bool FrameRateOf(int frameRateCode, int* pNum, int* pDen);

// Bytes of a sequence extension read behind its start code 00 00 01 B5, and
// with the frame-rate extension fields.
constexpr size_t kSequenceExtensionMinBytes = 4;
constexpr size_t kSequenceExtensionBytes = 6;

// The fields of a sequence extension.
struct SequenceExtension {
  int extensionId = 0;               // extension_start_code_identifier: 1 for a sequence extension
  bool bEscape = false;              // the escape bit of profile_and_level_indication
  int profile = 0;                   // profile identification (3 bits)
  int level = 0;                     // level identification (4 bits)
  bool bProgressive = false;         // progressive_sequence
  int chromaFormat = 0;
  int horizontalSizeExtension = 0;   // the two bits above the header's 12
  int verticalSizeExtension = 0;
  uint32_t bitRateExtension = 0;     // the 12 bits above the header's 18
  bool bFrameRateExtension = false;  // the two fields below were in reach
  int frameRateExtensionN = 0;
  int frameRateExtensionD = 0;
};

// Reads the extension from the bytes e after 00 00 01 B5 (cb available).
// False with fewer than kSequenceExtensionMinBytes; the frame-rate fields
// are read when kSequenceExtensionBytes are there.
bool ReadSequenceExtension(const uint8_t* e, size_t cb, SequenceExtension* pExtension);

}  // namespace mpeg
