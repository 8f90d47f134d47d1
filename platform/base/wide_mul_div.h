// (a * b + d) / c with a 128-bit intermediate built from 64-bit halves, for
// targets without a 128-bit integer type (32-bit Windows). Where the compiler
// has one, llMulDiv uses it instead: this long division goes bit by bit, and
// llMulDiv runs for every time stamp the parser converts.
#pragma once

#include <climits>
#include <cstdint>

#include "wintypes.h"

namespace qor_wide {


// An unsigned 128-bit number in two halves: 32-bit targets have no
// 128-bit integer type, so the wide intermediate is built by hand.
struct U128 {
  uint64_t hi;  // bits 64..127
  uint64_t lo;  // bits 0..63
};

inline U128 Multiply(uint64_t a, uint64_t b) {
  const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  // The middle column collects three 32-bit carries at most: no overflow.
  const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
}

inline U128 Add(U128 x, uint64_t y) {
  const uint64_t lo = x.lo + y;
  return {x.hi + (lo < x.lo ? 1 : 0), lo};
}

inline bool Less(U128 x, U128 y) { return x.hi < y.hi || (x.hi == y.hi && x.lo < y.lo); }

inline U128 Subtract(U128 x, U128 y) { return {x.hi - y.hi - (x.lo < y.lo ? 1 : 0), x.lo - y.lo}; }

// x / y, truncated, for y != 0: restoring long division, one bit at a time.
inline U128 Divide(U128 x, uint64_t y) {
  U128 quotient = {0, 0};
  U128 remainder = {0, 0};
  for (int bit = 127; bit >= 0; --bit) {
    remainder = {(remainder.hi << 1) | (remainder.lo >> 63), remainder.lo << 1};
    const uint64_t next = bit >= 64 ? (x.hi >> (bit - 64)) & 1 : (x.lo >> bit) & 1;
    remainder.lo |= next;
    if (!Less(remainder, U128{0, y})) {
      remainder = Subtract(remainder, U128{0, y});
      if (bit >= 64) {
        quotient.hi |= uint64_t{1} << (bit - 64);
      } else {
        quotient.lo |= uint64_t{1} << bit;
      }
    }
  }
  return quotient;
}

// The magnitude of a signed value; LLONG_MIN's is 2^63, which fits.
inline uint64_t Magnitude(LONGLONG v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }


// llMulDiv's contract, computed with the halves above.
inline LONGLONG MulDivWide(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d) {
  // numerator = a * b + d, as a sign and a 128-bit magnitude.
  U128 numerator = Multiply(Magnitude(a), Magnitude(b));
  bool bNegative = (a < 0) != (b < 0) && (numerator.hi != 0 || numerator.lo != 0);
  const U128 addend = {0, Magnitude(d)};
  if ((d < 0) == bNegative) {
    numerator = Add(numerator, addend.lo);
  } else if (Less(numerator, addend)) {
    numerator = Subtract(addend, numerator);
    bNegative = d < 0;
  } else {
    numerator = Subtract(numerator, addend);
  }
  if (numerator.hi == 0 && numerator.lo == 0) bNegative = false;

  if (c == 0) return bNegative ? LLONG_MIN : LLONG_MAX;
  const U128 quotient = Divide(numerator, Magnitude(c));
  const bool bResultNegative = bNegative != (c < 0);
  const uint64_t kLimit = uint64_t{1} << 63;  // |LLONG_MIN|
  if (quotient.hi != 0 || quotient.lo >= kLimit) {
    if (bResultNegative && quotient.hi == 0 && quotient.lo == kLimit) return LLONG_MIN;
    return bResultNegative ? LLONG_MIN : LLONG_MAX;
  }
  const LONGLONG magnitude = static_cast<LONGLONG>(quotient.lo);
  return bResultNegative ? -magnitude : magnitude;
}

}  // namespace qor_wide
