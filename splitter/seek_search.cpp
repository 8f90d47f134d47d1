#include "splitter/seek_search.h"

#include <algorithm>
#include <cstdint>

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

LONG CSeekSearch::ReadWindow(LONGLONG llFrom, LONGLONG llEnd) {
  LONG cb = llFrom < llEnd ? static_cast<LONG>(std::min<LONGLONG>(llEnd - llFrom, kWindow)) : 0;
  // Each window is read at its own position, so that a short read at the
  // end of a growing file cannot shift the windows after it. A failed read
  // leaves whatever the buffer holds; the window is scanned all the same.
  m_pSource->Seek(llFrom);
  (void)m_pSource->Read(m_pBuffer, cb);
  ++m_cWindows;
  return cb;
}

BOOL CSeekSearch::ScanWindow(LONGLONG llFrom, LONGLONG llEnd, REFERENCE_TIME* prtFound, bool* pbOffPace) {
  const LONG cb = ReadWindow(llFrom, llEnd);
  *pbOffPace = !m_pParser->WindowOnPace(llFrom, m_pBuffer, cb);
  if (*pbOffPace) return FALSE;
  const BYTE* p = m_pBuffer;
  LONG n = cb;
  for (;;) {
    LONG consumed = 0;
    REFERENCE_TIME rtFound = 0;
    if (m_pParser->FindTimeStampAt(llFrom + (p - m_pBuffer), p, n, &consumed, &rtFound) && rtFound > 0) {
      *prtFound = rtFound;
      return TRUE;
    }
    if (consumed <= 0 || consumed > n) return FALSE;
    p += consumed;
    n -= consumed;
    if (n <= 0) return FALSE;
  }
}

bool CSeekSearch::MapJump(LONGLONG llOn, LONGLONG llOff, LONGLONG llEnd) {
  // The clock runs on pace at llOn and is off it at llOff: halve until one
  // window holds both sides, then find the pack there. Each window on pace
  // extends what the timeline knows, so the pace is checked near the jump.
  while (llOff - llOn > kWindow) {
    const LONGLONG mid = llOn + (llOff - llOn) / 2;
    const LONG cb = ReadWindow(mid, llEnd);
    ++m_cMapWindows;
    if (m_pParser->WindowOnPace(mid, m_pBuffer, cb)) {
      llOn = mid;
    } else {
      llOff = mid;
    }
  }
  for (LONGLONG at : {llOn, llOff}) {
    const LONG cb = ReadWindow(at, llEnd);
    ++m_cMapWindows;
    LONGLONG llJumpAt = 0;
    if (!m_pParser->FindJumpInWindow(at, m_pBuffer, cb, &llJumpAt)) continue;
    // The new segment counts from its own first stamps.
    const LONG cbStart = ReadWindow(llJumpAt, llEnd);
    ++m_cMapWindows;
    m_pParser->NoteSegmentStart(llJumpAt, m_pBuffer, cbStart);
    return true;
  }
  return false;
}

void CSeekSearch::MapToEnd(LONGLONG llLength) {
  const LONGLONG llFrom = std::max<LONGLONG>(0, llLength - kWindow);
  for (LONG round = 0; round < kMaxMapRounds; ++round) {
    const LONG cb = ReadWindow(llFrom, llLength);
    if (m_pParser->WindowOnPace(llFrom, m_pBuffer, cb)) return;
    LONGLONG lo = 0;
    LONGLONG hi = -1;
    // The last segment known is the one the window is off the pace of.
    m_pParser->SegmentForTime(INT64_MAX, &lo, &hi);
    if (!MapJump(lo, llFrom, llLength)) return;
  }
}

LONGLONG CSeekSearch::Find(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength) {
  m_cWindows = 0;
  m_cTrials = 0;
  m_cMapWindows = 0;
  m_place = SeekPlace{};
  LONGLONG llFound = 0;
  for (LONG round = 0; round <= kMaxMapRounds; ++round) {
    LONGLONG lo = 0;
    LONGLONG hi = -1;
    m_pParser->SegmentForTime(rtTarget, &lo, &hi);
    if (hi < 0 || hi > llLength) hi = llLength;
    if (lo < 0 || lo > hi) lo = 0;
    bool bMapped = false;
    llFound = Bisect(rtTarget, rtDuration, lo, hi, &bMapped);
    if (!bMapped) break;
  }
  m_place.llPosition = llFound;
  return llFound;
}

LONGLONG CSeekSearch::Bisect(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llFrom, LONGLONG llTo,
                             bool* pbMapped) {
  *pbMapped = false;
  LONGLONG lo = llFrom;
  LONGLONG hi = llTo;
  // The time at lo: known once a trial there found one, and at byte 0,
  // where the timeline starts.
  bool bLoTime = llFrom == 0;
  REFERENCE_TIME rtLo = 0;
  auto at = [&](LONGLONG llAt, bool bHasTime, REFERENCE_TIME rt) {
    m_place.bHasTime = bHasTime;
    m_place.rtPosition = bHasTime ? rt : 0;
    return llAt;
  };
  LONGLONG g = llFrom + FirstTrial(rtTarget, rtDuration, llTo - llFrom);
  REFERENCE_TIME target = rtTarget - kLead;
  if (target < 0) target = 0;
  for (;;) {
    ++m_cTrials;
    REFERENCE_TIME found = 0;
    LONGLONG chunk = g;
    bool bOffPace = false;
    BOOL bFound = ScanWindow(g, hi, &found, &bOffPace);
    while (!bFound && !bOffPace) {
      chunk += kWindow;
      if (chunk >= hi) break;
      bFound = ScanWindow(chunk, hi, &found, &bOffPace);
    }
    if (bOffPace) {
      // The clocks jumped between the segment's start and this window: map
      // the jump, then the search starts again in the right segment.
      *pbMapped = MapJump(llFrom, chunk, llTo);
      if (*pbMapped) return lo;
      bFound = FALSE;  // nothing to map after all: as a window without a time
    }
    if (!bFound) {
      // Nothing between g and hi.
      return g - lo <= m_llNarrowEnough ? at(lo, bLoTime, rtLo) : at(g, false, 0);
    }
    m_place.bPlaced = true;
    REFERENCE_TIME d = target - found;
    if (d >= 0 && d <= kBand) return at(g, true, found);
    if (hi - lo <= m_llNarrowEnough) return at(lo, bLoTime, rtLo);
    // Halved as distances, which never overflow, where the sums of two
    // positions near the top of the range would.
    if (found > target) {
      hi = g;
      g = lo + (g - lo) / 2;
    } else {
      lo = g;
      bLoTime = true;
      rtLo = found;
      g = g + (hi - g) / 2;
    }
  }
}
