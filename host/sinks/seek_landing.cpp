#include "host/sinks/seek_landing.h"

#include <limits>

#include "host/sinks/stream_writer.h"

void CSeekLanding::Arm(const std::vector<CStreamWriter*>& writers) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_writers = writers;
  m_held.assign(writers.size(), std::deque<HeldSample>());
  m_cbHeld = 0;
  m_bHaveLatest = false;
  m_state = LANDING_HOLDING;
}

HRESULT CSeekLanding::Offer(int slot, const BYTE* pData, LONG cbData, bool bHasStart, REFERENCE_TIME rtStart,
                            bool bHasStop, REFERENCE_TIME rtStop, bool bSync) {
  std::unique_lock<std::mutex> hold(m_lock);
  if (slot < 0 || static_cast<size_t>(slot) >= m_writers.size()) return E_UNEXPECTED;
  CStreamWriter* pWriter = m_writers[static_cast<size_t>(slot)];
  if (m_state == LANDING_HOLDING) {
    if (bHasStart && (!m_bHaveLatest || rtStart > m_rtLatest)) {
      m_rtLatest = rtStart;
      m_bHaveLatest = true;
    }
    const bool bReached = bHasStart && rtStart >= 0;
    if (!bReached && m_cbHeld + static_cast<size_t>(cbData) <= kHoldLimitBytes) {
      HeldSample held{std::vector<BYTE>(pData, pData + cbData), bHasStart, rtStart, bHasStop, rtStop, bSync};
      m_held[static_cast<size_t>(slot)].push_back(std::move(held));
      m_cbHeld += static_cast<size_t>(cbData);
      return S_OK;
    }
    // This sample reached the target (or there is no room to wait longer):
    // what came before it goes out first, then it, still under the lock so
    // that no pin's later sample overtakes its held ones.
    ReleaseLocked();
    m_state = LANDING_IN_DATA;
    return pWriter->Write(pData, cbData, bHasStart, rtStart, bHasStop, rtStop, bSync);
  }
  hold.unlock();
  return pWriter->Write(pData, cbData, bHasStart, rtStart, bHasStop, rtStop, bSync);
}

void CSeekLanding::ReleaseLocked() {
  const size_t n = m_held.size();
  // Each pin's order key: the latest time up to its next sample.
  std::vector<REFERENCE_TIME> keys(n, std::numeric_limits<REFERENCE_TIME>::min());
  for (;;) {
    size_t best = n;
    REFERENCE_TIME bestKey = 0;
    for (size_t i = 0; i < n; ++i) {
      if (m_held[i].empty()) continue;
      const HeldSample& next = m_held[i].front();
      const REFERENCE_TIME key = next.bHasStart ? next.rtStart : keys[i];
      if (best == n || key < bestKey) {
        best = i;
        bestKey = key;
      }
    }
    if (best == n) break;
    keys[best] = bestKey;
    const HeldSample& s = m_held[best].front();
    // A failed write is kept by the writer, which the host reports.
    m_writers[best]->Write(s.bytes.data(), static_cast<LONG>(s.bytes.size()), s.bHasStart, s.rtStart, s.bHasStop,
                           s.rtStop, s.bSync);
    m_held[best].pop_front();
  }
  m_cbHeld = 0;
}

bool CSeekLanding::LandAtLiveEdge() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_state != LANDING_HOLDING) return false;
  for (std::deque<HeldSample>& held : m_held) held.clear();
  m_cbHeld = 0;
  m_state = LANDING_LIVE_EDGE;
  return true;
}

LandingState CSeekLanding::State() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_state;
}

bool CSeekLanding::LatestHeldTime(REFERENCE_TIME* prt) const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_bHaveLatest) return false;
  *prt = m_rtLatest;
  return true;
}
