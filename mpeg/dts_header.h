// The core frame header of a DTS stream (the 16-bit big-endian form DVDs
// carry).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Bytes of a core header read from its sync word: sync (4), then up to the
// LFE flag.
constexpr size_t kDtsCoreHeaderBytes = 11;
// Bytes up to the end of FSIZE, enough to size a frame.
constexpr size_t kDtsFrameSizeBytes = 8;
// The smallest core frame the syntax allows (FSIZE + 1 >= 96).
constexpr size_t kDtsMinFrameBytes = 96;

// Whether the four bytes at s are the core sync word 7F FE 80 01.
inline bool IsDtsSync(const uint8_t* s) { return s[0] == 0x7F && s[1] == 0xFE && s[2] == 0x80 && s[3] == 0x01; }

// The fields of the core header.
struct DtsCoreHeader {
  size_t frameBytes = 0;  // FSIZE + 1
  int amode = 0;          // channel arrangement, 0-15
  int sfreq = 0;
  int rate = 0;           // RATE code
  int lff = 0;            // LFE flag: 0 none, 1 or 2 present
  int sampleRate = 0;     // Hz
  int bitRate = 0;        // bit/s; 0 for open, variable and lossless
  int channels = 0;       // by AMODE, the LFE channel counted
};

// Reads the core header from its sync word (cb bytes available at s).
// False with fewer than kDtsCoreHeaderBytes bytes, without the sync word,
// for a reserved rate, a user-defined channel arrangement, an invalid LFE
// flag or a frame shorter than the syntax allows.
bool ReadDtsCoreHeader(const uint8_t* s, size_t cb, DtsCoreHeader* pHeader);

// Bytes of the core frame whose sync word is at s, from FSIZE alone (needs
// kDtsFrameSizeBytes); 0 below the smallest frame or with fewer bytes.
size_t DtsCoreFrameBytes(const uint8_t* s, size_t cb);

// The first core sync word in cb bytes whose whole header lies inside
// them; cb for none.
size_t FindDtsCoreSync(const uint8_t* p, size_t cb);

}  // namespace mpeg
