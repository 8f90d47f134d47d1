// CAMThread: a worker thread with a one-slot command channel. A controlling
// thread posts a command with CallWorker and blocks until the worker has
// taken it and replied; the worker waits for commands (GetRequest), polls for
// one without waiting (CheckRequest) and answers each with Reply.
#pragma once

#include "hresult.h"
#include "platform/base/am_event.h"
#include "platform/base/crit_sec.h"
#include "platform/base/thread_handle.h"

class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // The worker's body; its result is the thread's exit code.
  virtual DWORD ThreadProc() = 0;

  // Starts the worker; FALSE when it already runs or cannot be started.
  BOOL Create();
  // Posts a command and waits for the worker's reply; E_FAIL without worker.
  DWORD CallWorker(DWORD dwParam);
  // Waits for the worker to end (without a time limit) and forgets it.
  void Close();
  BOOL ThreadExists() const { return m_thread.Exists(); }

  // Worker side: waits for the next command.
  DWORD GetRequest();
  // Worker side: TRUE, with the command, when one has been posted.
  BOOL CheckRequest(DWORD* pParam);
  // Worker side: answers the command taken; the poster resumes.
  void Reply(DWORD dw);

  HANDLE GetRequestHandle() const { return m_EventSend; }
  DWORD GetRequestParam() const { return m_dwParam; }

  // Serialises the controlling threads; CallWorker takes it.
  CCritSec m_AccessLock;
  // Free for the worker's own use.
  CCritSec m_WorkerLock;

 private:
  // Runs ThreadProc on the new thread and keeps its result.
  static DWORD WINAPI InitialThreadProc(LPVOID pv);

  CAMEvent m_EventSend;      // manual reset: set while a command is posted
  CAMEvent m_EventComplete;  // automatic reset: the worker replied
  DWORD m_dwParam = 0;       // the posted command
  DWORD m_dwReturnVal = 0;   // the worker's reply
  DWORD m_dwExitCode = 0;    // what ThreadProc returned
  CThreadHandle m_thread;    // the worker, while it exists
};
