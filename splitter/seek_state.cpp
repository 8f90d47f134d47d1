/*
 * Moves a seek between its states without a lock: compare-exchange where a caller may be refused,
 * plain stores where the next state is fixed.
 */
#include "splitter/seek_state.h"

bool CSeekState::BeginSearch(REFERENCE_TIME rtBase) {
  LONG idle = SEEK_IDLE;
  if (!m_state.compare_exchange_strong(idle, SEEK_SEARCHING, std::memory_order_acq_rel)) return false;
  // Written only after the exchange succeeds, so a refused request leaves the earlier seek's base
  // in force.
  m_rtBase.store(rtBase, std::memory_order_release);
  return true;
}

// The current state is not checked: call this only after BeginSearch returned true.
LONGLONG CSeekState::EndSearch(LONGLONG llFound, bool bWaitForHeader) {
  if (!bWaitForHeader) {
    m_state.store(SEEK_IDLE, std::memory_order_release);
    return llFound;
  }
  m_llPending.store(llFound, std::memory_order_release);
  m_state.store(SEEK_RESTART_PENDING, std::memory_order_release);
  return 0;
}

bool CSeekState::TakeRestart(bool bHeaderDelivered, LONGLONG* pllPosition) {
  if (!bHeaderDelivered || m_state.load(std::memory_order_acquire) != SEEK_RESTART_PENDING) return false;
  LONG pending = SEEK_RESTART_PENDING;
  // Fails if a Reset came after the load above; *pllPosition then stays untouched.
  if (!m_state.compare_exchange_strong(pending, SEEK_IDLE, std::memory_order_acq_rel)) return false;
  *pllPosition = m_llPending.load(std::memory_order_acquire);
  return true;
}

void CSeekState::Reset() {
  m_state.store(SEEK_IDLE, std::memory_order_release);
  m_rtBase.store(0, std::memory_order_release);
  m_llPending.store(0, std::memory_order_release);
}
