/*
 * Searches a buffer forward for 00 00 01 prefixes: the PES search jumps between 01 bytes with
 * memchr, the other two step bytewise.
 */
#include "mpeg/start_code_scan.h"

#include <cstring>

namespace mpeg {

const uint8_t* FindPesStartCode(const uint8_t* p, const uint8_t* pEnd) {
  if (pEnd - p < 5) return nullptr;
  const uint8_t* pLast = pEnd - 5;  // last position with more than 4 bytes left
  // The 01 of a start code at q sits at q + 2.
  const uint8_t* x = p + 2;
  // One past pLast + 2, so a 01 found at q + 2 still leaves q[3] inside the buffer.
  const uint8_t* xEnd = pLast + 3;
  while (x < xEnd) {
    const uint8_t* one = static_cast<const uint8_t*>(std::memchr(x, 0x01, size_t(xEnd - x)));
    if (one == nullptr) return nullptr;
    const uint8_t* q = one - 2;
    if (q[0] == 0 && q[1] == 0 && q[3] >= 0xBC) return q;
    x = one + 1;
  }
  return nullptr;
}

size_t FindStartCodePrefix(const uint8_t* p, size_t cb, size_t from) {
  // Adding to i, rather than subtracting from cb, avoids unsigned wrap-around when cb is below 4.
  for (size_t i = from; i + 4 <= cb; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  }
  return cb;
}

size_t FindStartCodeOf(uint8_t code, const uint8_t* p, size_t cb, size_t from) {
  for (size_t i = from; i + 4 <= cb; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == code) return i;
  }
  return cb;
}

}  // namespace mpeg
