// 64-bit scaling without intermediate overflow, as the base classes offer it.
#pragma once

#include "wintypes.h"

// (a * b + d) / c, computed with a 128-bit intermediate and truncated toward
// zero. A zero divisor or a result outside 64 bits gives the extreme value of
// the result's sign (LLONG_MAX or LLONG_MIN).
LONGLONG llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d);
// The same with 32-bit multiplier, divisor and rounding term.
LONGLONG Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG d);
