#include "parser/start_code_scan.h"

#include <cstring>

#include "parser/pes_header.h"

const BYTE* FindPesStartCode(const BYTE* p, const BYTE* pEnd) {
  if (pEnd - p < 5) return nullptr;
  const BYTE* pLast = pEnd - 5;  // last position with more than 4 bytes left
  // The 01 of a start code at q sits at q + 2.
  const BYTE* x = p + 2;
  const BYTE* xEnd = pLast + 3;
  while (x < xEnd) {
    const BYTE* one = static_cast<const BYTE*>(std::memchr(x, 0x01, size_t(xEnd - x)));
    if (one == nullptr) return nullptr;
    const BYTE* q = one - 2;
    if (q[0] == 0 && q[1] == 0 && q[3] >= 0xBC) return q;
    x = one + 1;
  }
  return nullptr;
}
