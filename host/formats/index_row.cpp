#include "host/formats/index_row.h"

#include <cstdint>

namespace {

// Writes v in decimal at p; just past its last digit.
char* PutUnsigned(char* p, uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// A time, or "-" for none; the magnitude taken unsigned so that the most
// negative value has one too.
char* PutTime(char* p, bool bHas, REFERENCE_TIME rt) {
  if (!bHas) {
    *p++ = '-';
    return p;
  }
  uint64_t magnitude = static_cast<uint64_t>(rt);
  if (rt < 0) {
    *p++ = '-';
    magnitude = 0 - magnitude;
  }
  return PutUnsigned(p, magnitude);
}

}  // namespace

size_t FormatIndexRow(char* out, bool bHasStart, REFERENCE_TIME rtStart, bool bHasStop, REFERENCE_TIME rtStop,
                      size_t cbLength, bool bSync) {
  char* p = PutTime(out, bHasStart, rtStart);
  *p++ = '\t';
  p = PutTime(p, bHasStop, rtStop);
  *p++ = '\t';
  p = PutUnsigned(p, cbLength);
  *p++ = '\t';
  *p++ = bSync ? '1' : '0';
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}
