/*
 * Subtracts 33-bit stamps modulo 2^33, then chooses which part of the circle reads as negative
 * before scaling.
 */
#include "parser/pts.h"

#include "platform/base/mul_div.h"

REFERENCE_TIME PtsDifferenceToReferenceTime(ULONGLONG pts, ULONGLONG basePts) {
  LONGLONG d = LONGLONG((pts - basePts) & PTS_MASK);
  if (d >= (LONGLONG(1) << 32)) d -= LONGLONG(1) << 33;
  return llMulDiv(d, 10000000, 90000, 0);
}

LONGLONG PtsOffsetFromFirst(ULONGLONG pts, ULONGLONG firstPts) {
  LONGLONG d = LONGLONG((pts - firstPts) & PTS_MASK);
  // With firstPts 1000 and pts 500, d is 2^33 - 500, inside the top hour, so it becomes -500.
  if (ULONGLONG(d) >= (PTS_MASK + 1) - PTS_EARLIEST_BEFORE_FIRST) d -= LONGLONG(PTS_MASK + 1);
  return d;
}

REFERENCE_TIME PtsOffsetToReferenceTime(ULONGLONG pts, ULONGLONG firstPts) {
  return llMulDiv(PtsOffsetFromFirst(pts, firstPts), 10000000, 90000, 0);
}
