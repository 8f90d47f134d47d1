/*
 * Runs at most one Win32 thread at a time: Start creates it, Join waits without a time-out and
 * closes the handle, and destruction joins too.
 */
#include "platform/base/thread_handle.h"

#include "sync_objects.h"

CThreadHandle::~CThreadHandle() { Join(); }

BOOL CThreadHandle::Start(PFNTHREAD pfn, LPVOID pv) {
  if (m_hThread != nullptr) return FALSE;
  DWORD dwThreadId = 0;
  m_hThread = CreateThread(nullptr, 0, pfn, pv, 0, &dwThreadId);
  return m_hThread != nullptr ? TRUE : FALSE;
}

BOOL CThreadHandle::Exists() const { return m_hThread != nullptr ? TRUE : FALSE; }

void CThreadHandle::Join() {
  if (m_hThread == nullptr) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  // Lets Join run twice harmlessly and Start create another thread.
  m_hThread = nullptr;
}

void CThreadHandle::YieldTimeSlice() { SwitchToThread(); }
