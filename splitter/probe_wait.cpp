/*
 * Decides from successive looks at the length, remembering the last change between calls, whether
 * probing can start.
 */
#include "splitter/probe_wait.h"

#include <algorithm>

bool CProbeWait::ProbeNow(LONGLONG llLength, DWORD dwNowMs, DWORD* pdwWaitMs) {
  *pdwWaitMs = 0;
  if (!m_bStarted) {
    m_bStarted = true;
    m_dwStart = dwNowMs;
    m_llLast = llLength;
    m_dwLastChange = dwNowMs;
  } else if (llLength != m_llLast) {
    // A shorter length counts as a change too, and sets m_bGrew.
    m_llLast = llLength;
    m_dwLastChange = dwNowMs;
    m_bGrew = true;
  }
  if (llLength >= m_cbWindow) return true;
  // Unsigned differences survive a wrap of the millisecond counter: 0xFFFFFFF0 to 0x10 is 32.
  const DWORD dwWaited = dwNowMs - m_dwStart;
  if (dwWaited >= kMaxWaitMs) return true;
  const DWORD dwQuiet = m_bGrew ? kQuietAfterGrowthMs : kQuietMs;
  if (llLength > 0 && dwNowMs - m_dwLastChange >= dwQuiet) return true;
  *pdwWaitMs = std::min(kPollMs, kMaxWaitMs - dwWaited);
  return false;
}
