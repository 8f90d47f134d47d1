/*
 * Runs ThreadProc on a worker and passes it one command at a time. CallWorker stores the
 * parameter, sets the send event and sleeps until the worker's Reply wakes it.
 */
#include "platform/base/am_thread.h"

#include "platform/base/auto_lock.h"

CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

CAMThread::~CAMThread() { Close(); }

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return FALSE;
  return m_thread.Start(InitialThreadProc, this);
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv) {
  CAMThread* pThread = static_cast<CAMThread*>(pv);
  pThread->m_dwExitCode = pThread->ThreadProc();
  return pThread->m_dwExitCode;
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
  // Held until the reply arrives, so a second caller cannot overwrite the slot; the worker must
  // not take this lock before replying.
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  m_dwParam = dwParam;
  m_EventSend.Set();
  m_EventComplete.Wait();
  return m_dwReturnVal;
}

void CAMThread::Close() { m_thread.Join(); }

DWORD CAMThread::GetRequest() {
  // The wait leaves this manual-reset event set, so asking again before Reply yields the same
  // command.
  m_EventSend.Wait();
  return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
  if (!m_EventSend.Check()) return FALSE;
  if (pParam) *pParam = m_dwParam;
  return TRUE;
}

void CAMThread::Reply(DWORD dw) {
  m_dwReturnVal = dw;
  // The command is taken: clear the slot before the poster resumes, so the
  // next CheckRequest sees only a new command.
  m_EventSend.Reset();
  m_EventComplete.Set();
}
