/*
 * Scales 64-bit values with the compiler's __int128 where it exists, and through
 * qor_wide::MulDivWide elsewhere.
 */
#include "platform/base/mul_div.h"

#include <climits>

#include "platform/base/wide_mul_div.h"

LONGLONG llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d) {
#ifdef __SIZEOF_INT128__
  __int128 numerator = static_cast<__int128>(a) * b + d;
  // With a zero divisor, a numerator of 0 counts as positive and gives LLONG_MAX.
  if (c == 0) return numerator >= 0 ? LLONG_MAX : LLONG_MIN;
  __int128 result = numerator / c;
  if (result > LLONG_MAX) return LLONG_MAX;
  if (result < LLONG_MIN) return LLONG_MIN;
  return static_cast<LONGLONG>(result);
#else
  return qor_wide::MulDivWide(a, b, c, d);
#endif
}

LONGLONG Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG d) { return llMulDiv(a, b, c, d); }
