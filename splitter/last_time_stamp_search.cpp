#include "splitter/last_time_stamp_search.h"

#include <algorithm>

BOOL CLastTimeStampSearch::ScanWindow(LONGLONG llFrom, LONG cb, REFERENCE_TIME* prtLast, LONGLONG* pllAt) {
  m_pSource->Seek(llFrom);
  // A window is read whole or not at all: a recording shorter than it
  // claimed (truncated since) has nothing to offer here.
  if (m_pSource->Read(m_pBuffer, cb) != S_OK) return FALSE;
  BOOL bFound = FALSE;
  LONG at = 0;
  while (at < cb) {
    LONG consumed = 0;
    REFERENCE_TIME rt = 0;
    const BOOL bStamp = m_pParser->FindTimeStampAt(llFrom + at, m_pBuffer + at, cb - at, &consumed, &rt);
    if (consumed <= 0 || consumed > cb - at) break;
    at += consumed;
    if (bStamp) {
      *prtLast = rt;
      *pllAt = llFrom + at;
      bFound = TRUE;
    }
  }
  return bFound;
}

BOOL CLastTimeStampSearch::Find(LONGLONG llLength, REFERENCE_TIME* prtLast, LONGLONG* pllAt) {
  LONGLONG llEnd = llLength;
  for (LONG i = 0; i < kMaxWindows && llEnd > 0; ++i) {
    const LONGLONG llFrom = std::max<LONGLONG>(0, llEnd - kWindow);
    if (ScanWindow(llFrom, static_cast<LONG>(llEnd - llFrom), prtLast, pllAt)) return TRUE;
    // The windows overlap by a packet's worth, so that one cut by the
    // boundary is read whole in the earlier window.
    llEnd = llFrom == 0 ? 0 : llFrom + kOverlap;
  }
  return FALSE;
}
