// The private header of a DVD LPCM packet: sub-stream id, frame count,
// first access unit, then the byte of word length, sampling frequency and
// channels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Bytes of the private header, sub-stream id included.
constexpr size_t kLpcmHeaderBytes = 7;

// The fields of the byte q5.
struct LpcmHeader {
  int wordLengthCode = 0;  // 0: 16, 1: 20, 2: 24 bits; 3 is reserved
  int rateCode = 0;        // 0: 48 kHz, 1: 96 kHz; 2 and 3 are reserved
  int channels = 0;        // 1-8
};

// Reads the private header q0..q6 (cb bytes available). False with fewer
// than kLpcmHeaderBytes bytes; the reserved codes are read as they stand.
bool ReadLpcmHeader(const uint8_t* q, size_t cb, LpcmHeader* pHeader);

}  // namespace mpeg
