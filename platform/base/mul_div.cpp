#include "platform/base/mul_div.h"

#include <climits>

LONGLONG llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d) {
  __int128 numerator = static_cast<__int128>(a) * b + d;
  if (c == 0) return numerator >= 0 ? LLONG_MAX : LLONG_MIN;
  __int128 result = numerator / c;
  if (result > LLONG_MAX) return LLONG_MAX;
  if (result < LLONG_MIN) return LLONG_MIN;
  return static_cast<LONGLONG>(result);
}

LONGLONG Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG d) { return llMulDiv(a, b, c, d); }
