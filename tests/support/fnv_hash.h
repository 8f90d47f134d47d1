// FNV-1a, 64-bit: the checksum the fixtures' reference files give for each
// elementary stream, so that tests compare bytes they cannot keep whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor_test {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// Continues the hash h over cb bytes at pv.
inline uint64_t Fnv1a64(const void* pv, size_t cb, uint64_t h = kFnvOffset) {
  const uint8_t* p = static_cast<const uint8_t*>(pv);
  for (size_t i = 0; i < cb; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

inline uint64_t Fnv1a64(const std::vector<uint8_t>& bytes, uint64_t h = kFnvOffset) {
  return Fnv1a64(bytes.data(), bytes.size(), h);
}

}  // namespace qor_test
