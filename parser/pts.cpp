/*
 * Unpacks the 33-bit stamp from its marker bits and turns the distance between two stamps into
 * 100-ns units.
 */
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
  // Differences from 2^32 up count as negative: pts 0 with base 90000 gives 2^33 - 90000, hence
  // -90000 ticks or -10000000 units.
  if (d >= (LONGLONG(1) << 32)) d -= LONGLONG(1) << 33;
  return llMulDiv(d, 10000000, 90000, 0);
}
