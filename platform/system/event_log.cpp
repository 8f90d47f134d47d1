/*
 * Appends events under a mutex and wakes the waiting threads, which search the list from its
 * start. A wait does not consume what it finds, so one for a code already recorded returns at
 * once, until Clear or DropCompletions removes the event.
 */
#include "platform/system/event_log.h"

#include <algorithm>
#include <chrono>

#include "event_codes.h"

void CEventLog::Record(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({lCode, lParam1, lParam2});
  }
  // Waiters may want different codes, so all are woken; waking just one could pick a thread whose
  // code did not arrive.
  m_cv.notify_all();
}

void CEventLog::DropCompletions(LONG_PTR lFilter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                [&](const Event& e) { return e.lCode == EC_COMPLETE && e.lParam2 == lFilter; }),
                 m_events.end());
}

bool CEventLog::FindLocked(LONG lCode, Event* pEvent) const {
  for (const Event& e : m_events) {
    if (e.lCode == lCode) {
      if (pEvent) *pEvent = e;
      return true;
    }
  }
  return false;
}

HRESULT CEventLog::WaitFor(LONG lCode, DWORD dwTimeoutMs, Event* pEvent) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto found = [&] { return FindLocked(lCode, pEvent); };
  if (dwTimeoutMs == INFINITE) {
    m_cv.wait(lock, found);
    return S_OK;
  }
  return m_cv.wait_for(lock, std::chrono::milliseconds(dwTimeoutMs), found) ? S_OK : E_ABORT;
}

LONG CEventLog::Count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<LONG>(m_events.size());
}

HRESULT CEventLog::Get(LONG iEvent, Event* pEvent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Clear or DropCompletions can shrink the list between Count and Get, so an index below an
  // earlier count can still fail here.
  if (iEvent < 0 || static_cast<size_t>(iEvent) >= m_events.size()) return E_INVALIDARG;
  *pEvent = m_events[static_cast<size_t>(iEvent)];
  return S_OK;
}

void CEventLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.clear();
}
