#include "splitter/seek_search.h"

#include <algorithm>

LONGLONG CSeekSearch::FirstTrial(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength) {
  if (rtDuration > 0) {
    REFERENCE_TIME t = rtTarget - kNoSearchBelow;
    if (t < 0) t = 0;
    // A time beyond the duration lies beyond the end; the product may not
    // even fit a position then.
    const double g = (static_cast<double>(t) / static_cast<double>(rtDuration)) * static_cast<double>(llLength);
    return g >= static_cast<double>(llLength) ? llLength : static_cast<LONGLONG>(g);
  }
  return llLength / 2;
}

BOOL CSeekSearch::ScanWindow(LONGLONG llFrom, LONGLONG llEnd, REFERENCE_TIME* prtFound) {
  LONG cb = llFrom < llEnd ? static_cast<LONG>(std::min<LONGLONG>(llEnd - llFrom, kWindow)) : 0;
  // Each window is read at its own position, so that a short read at the
  // end of a growing file cannot shift the windows after it. A failed read
  // leaves whatever the buffer holds; the window is scanned all the same.
  m_pSource->Seek(llFrom);
  (void)m_pSource->Read(m_pBuffer, cb);
  ++m_cWindows;
  const BYTE* p = m_pBuffer;
  LONG n = cb;
  for (;;) {
    LONG consumed = 0;
    REFERENCE_TIME rtFound = 0;
    if (m_pParser->FindTimeStamp(p, n, &consumed, &rtFound) && rtFound > 0) {
      *prtFound = rtFound;
      return TRUE;
    }
    if (consumed <= 0 || consumed > n) return FALSE;
    p += consumed;
    n -= consumed;
    if (n <= 0) return FALSE;
  }
}

LONGLONG CSeekSearch::Find(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength) {
  m_cWindows = 0;
  m_cTrials = 0;
  LONGLONG lo = 0;
  LONGLONG hi = llLength;
  LONGLONG g = FirstTrial(rtTarget, rtDuration, llLength);
  REFERENCE_TIME target = rtTarget - kLead;
  if (target < 0) target = 0;
  for (;;) {
    ++m_cTrials;
    REFERENCE_TIME found = 0;
    LONGLONG chunk = g;
    BOOL bFound = ScanWindow(g, hi, &found);
    while (!bFound) {
      chunk += kWindow;
      if (chunk >= hi) break;
      bFound = ScanWindow(chunk, hi, &found);
    }
    if (!bFound) {
      // Nothing between g and hi.
      return g - lo <= m_llNarrowEnough ? lo : g;
    }
    REFERENCE_TIME d = target - found;
    if (d >= 0 && d <= kBand) return g;
    if (hi - lo <= m_llNarrowEnough) return lo;
    // Halved as distances, which never overflow, where the sums of two
    // positions near the top of the range would.
    if (found > target) {
      hi = g;
      g = lo + (g - lo) / 2;
    } else {
      lo = g;
      g = g + (hi - g) / 2;
    }
  }
}
