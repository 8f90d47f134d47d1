#include "splitter/pull_run.h"

#include <algorithm>

LONGLONG CPullRun::AlignDown(LONGLONG x, LONG lAlign) {
  const LONGLONG llMask = static_cast<LONG>(~static_cast<DWORD>(lAlign - 1));
  return x & llMask;
}

LONGLONG CPullRun::AlignUp(LONGLONG x, LONG lAlign) {
  const LONGLONG llMask = static_cast<LONG>(~static_cast<DWORD>(lAlign - 1));
  return (x + lAlign - 1) & llMask;
}

CPullRun::CPullRun(LONGLONG llStart, LONG cbBuffer, LONG lAlign)
    : m_cbBuffer(cbBuffer), m_lAlign(lAlign), m_llRunStart(AlignDown(llStart, lAlign)), m_llPosition(m_llRunStart) {}

bool CPullRun::Next(LONGLONG llLength, DWORD dwNowMs, Read* pRead, DWORD* pdwWaitMs) {
  const bool bGrew = m_llLastLength >= 0 && llLength > m_llLastLength;
  m_llLastLength = llLength;
  const LONGLONG llAhead = llLength - m_llPosition;
  m_bAtEnd = llAhead <= 0;
  if (m_bAtEnd) {
    m_bEdgeSeen = false;
    *pdwWaitMs = kPollMs;
    return false;
  }
  LONG cb = m_cbBuffer;
  if (llAhead < m_cbBuffer && bGrew) {
    // The live edge of a growing input: wait a little for the writer to add
    // more, then take what is there.
    if (!m_bEdgeSeen) {
      m_bEdgeSeen = true;
      m_dwEdgeSince = dwNowMs;
    }
    const DWORD dwWaited = dwNowMs - m_dwEdgeSince;
    if (dwWaited < kEdgeDelayMs) {
      *pdwWaitMs = std::min(kPollMs, kEdgeDelayMs - dwWaited);
      return false;
    }
  }
  if (llAhead < m_cbBuffer) cb = static_cast<LONG>(llAhead);
  // After a short read the position is off the alignment: end this read on
  // the next boundary, and the ones after it are aligned again.
  const LONG cbOff = static_cast<LONG>(m_llPosition - AlignDown(m_llPosition, m_lAlign));
  if (cbOff != 0 && cb == m_cbBuffer) cb -= cbOff;
  m_bEdgeSeen = false;
  pRead->llStart = m_llPosition;
  pRead->cb = cb;
  pRead->bAligned = cbOff == 0 && cb % m_lAlign == 0;
  pRead->bDiscontinuity = m_bDiscontinuity;
  return true;
}

void CPullRun::FitTo(Read* pRead, LONG cbRoom) const {
  if (cbRoom <= 0 || cbRoom >= pRead->cb) return;
  pRead->cb = cbRoom;
  pRead->bAligned = AlignDown(pRead->llStart, m_lAlign) == pRead->llStart && cbRoom % m_lAlign == 0;
}

void CPullRun::Done(const Read& read, LONG cbRead) {
  cbRead = std::clamp<LONG>(cbRead, 0, read.cb);
  // Nothing read is nothing delivered: the mark stays for the read that is.
  if (cbRead > 0) m_bDiscontinuity = false;
  m_llPosition = read.llStart + cbRead;
}

void CPullRun::RestartAt(LONGLONG llPosition) {
  m_llPosition = AlignDown(llPosition, m_lAlign);
  m_bDiscontinuity = true;
  m_bEdgeSeen = false;
}
