// CThreadHandle: one operating-system thread that runs a function and is
// waited for. The worker threads of CAMThread and COutputQueue differ between
// targets only in this: on Windows the thread comes from CreateThread, on
// other systems from std::thread.
#pragma once

#ifndef _WIN32
#include <thread>
#endif

#include "wintypes.h"

class CThreadHandle {
 public:
  // What the thread runs; its result is the thread's exit code.
  typedef DWORD(WINAPI* PFNTHREAD)(LPVOID pv);

  CThreadHandle() = default;
  // Waits for a thread that still exists.
  ~CThreadHandle();
  CThreadHandle(const CThreadHandle&) = delete;
  CThreadHandle& operator=(const CThreadHandle&) = delete;

  // Starts pfn(pv) on a new thread; FALSE when a thread exists already or
  // the system cannot start one.
  BOOL Start(PFNTHREAD pfn, LPVOID pv);
  // TRUE from Start until Join, even once the function has returned.
  BOOL Exists() const;
  // Waits (without a time limit) until the thread has ended, then forgets
  // it. Does nothing when there is none.
  void Join();

  // Lets another thread that is ready to run have the calling thread's
  // processor; returns at once when there is none.
  static void YieldTimeSlice();

 private:
#ifdef _WIN32
  HANDLE m_hThread = nullptr;  // owned thread handle, NULL when none
#else
  std::thread m_thread;  // joinable while a thread exists
#endif
};
