#include "parser/pts.h"

#include "platform/base/mul_div.h"

bool ReadPts(const BYTE* b, ULONGLONG* pPts) {
  // '001x' PTS[32..30] marker | PTS[29..22] | PTS[21..15] marker |
  // PTS[14..7] | PTS[6..0] marker
  if ((b[0] & 0xE0) != 0x20 || (b[2] & 1) == 0 || (b[4] & 1) == 0) return false;
  *pPts = (ULONGLONG((b[0] >> 1) & 7) << 30) |
          (ULONGLONG((DWORD(b[1]) << 7) | (b[2] >> 1)) << 15) |
          ULONGLONG((DWORD(b[3]) << 7) | (b[4] >> 1));
  return true;
}

REFERENCE_TIME PtsDifferenceToReferenceTime(ULONGLONG pts, ULONGLONG basePts) {
  LONGLONG d = LONGLONG((pts - basePts) & PTS_MASK);
  if (d >= (LONGLONG(1) << 32)) d -= LONGLONG(1) << 33;
  return llMulDiv(d, 10000000, 90000, 0);
}

LONGLONG PtsOffsetFromFirst(ULONGLONG pts, ULONGLONG firstPts) {
  LONGLONG d = LONGLONG((pts - firstPts) & PTS_MASK);
  if (ULONGLONG(d) >= (PTS_MASK + 1) - PTS_EARLIEST_BEFORE_FIRST) d -= LONGLONG(PTS_MASK + 1);
  return d;
}

REFERENCE_TIME PtsOffsetToReferenceTime(ULONGLONG pts, ULONGLONG firstPts) {
  return llMulDiv(PtsOffsetFromFirst(pts, firstPts), 10000000, 90000, 0);
}
