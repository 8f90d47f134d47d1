/*
 * Runs the thread on std::thread, whose joinable state alone records that one exists, so Start
 * refuses a second thread until Join.
 */
#include "platform/base/thread_handle.h"

#include <system_error>

// Destroying a std::thread that is still joinable would call std::terminate.
CThreadHandle::~CThreadHandle() { Join(); }

BOOL CThreadHandle::Start(PFNTHREAD pfn, LPVOID pv) {
  if (m_thread.joinable()) return FALSE;
  try {
    m_thread = std::thread([pfn, pv] { pfn(pv); });
  } catch (const std::system_error&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CThreadHandle::Exists() const { return m_thread.joinable() ? TRUE : FALSE; }

void CThreadHandle::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CThreadHandle::YieldTimeSlice() { std::this_thread::yield(); }
