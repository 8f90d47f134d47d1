// The AC-3 sync frame header, in either byte order a recording stores it:
// 0B 77 as the syntax has it, or 77 0B with every 16-bit word swapped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Whether two bytes are an AC-3 sync word in either byte order.
inline bool IsAc3Sync(const uint8_t* s) { return (s[0] == 0x0B && s[1] == 0x77) || (s[0] == 0x77 && s[1] == 0x0B); }

// Bytes a header needs from its sync word, by the sync word's byte order:
// the byte of fscod and frmsizecod is byte 4, or byte 5 when swapped.
inline size_t Ac3HeaderBytes(const uint8_t* s) { return s[0] == 0x0B ? 5 : 6; }

// The fields of syncinfo.
struct Ac3SyncInfo {
  bool bByteSwapped = false;  // stored as 77 0B
  int fscod = 0;              // 3 is reserved
  int frmsizecod = 0;         // 0-37
  int sampleRate = 0;         // Hz; 0 for the reserved fscod
  int bitRateKbps = 0;        // nominal, by frmsizecod / 2
  size_t frameBytes = 0;      // 0 for the reserved fscod
};

// Reads the header at s (from its sync word, cb bytes available). False
// without a sync word, with fewer bytes than Ac3HeaderBytes, or for a
// frmsizecod of 38 or more. The reserved fscod is read as it stands.
bool ReadAc3SyncInfo(const uint8_t* s, size_t cb, Ac3SyncInfo* pInfo);

// The length of the frame whose header is at s (cb bytes available): 0
// when the bytes are no valid header or its fscod is the reserved one.
size_t Ac3FrameBytes(const uint8_t* s, size_t cb);

}  // namespace mpeg
