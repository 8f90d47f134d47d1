// CCritSec: a recursive lock, as a Win32 critical section is; and the checks
// the base classes use to assert lock ownership. On Windows it is a critical
// section; elsewhere a recursive mutex of the standard library.
#pragma once

#include <atomic>

#ifdef _WIN32
#include "sync_objects.h"
#else
#include <mutex>
#include <thread>
#endif

#include "wintypes.h"

class CCritSec {
 public:
#ifdef _WIN32
  CCritSec() { InitializeCriticalSection(&m_CritSec); }
  ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
#else
  CCritSec() = default;
#endif
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() {
#ifdef _WIN32
    EnterCriticalSection(&m_CritSec);
#else
    m_mutex.lock();
#endif
    m_owner.store(CurrentThread(), std::memory_order_relaxed);
    ++m_lockCount;
  }

  void Unlock() {
    if (--m_lockCount == 0) m_owner.store(NoThread(), std::memory_order_relaxed);
#ifdef _WIN32
    LeaveCriticalSection(&m_CritSec);
#else
    m_mutex.unlock();
#endif
  }

  // Whether the calling thread holds the lock.
  bool IsOwnedByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == CurrentThread(); }

 private:
#ifdef _WIN32
  typedef DWORD ThreadId;
  static ThreadId CurrentThread() { return GetCurrentThreadId(); }
  static ThreadId NoThread() { return 0; }  // no thread has id 0

  CRITICAL_SECTION m_CritSec;  // the lock itself
#else
  typedef std::thread::id ThreadId;
  static ThreadId CurrentThread() { return std::this_thread::get_id(); }
  static ThreadId NoThread() { return ThreadId(); }

  std::recursive_mutex m_mutex;  // the lock itself
#endif
  std::atomic<ThreadId> m_owner{NoThread()};  // holder, for ownership checks
  int m_lockCount = 0;                        // recursion depth; only the holder touches it
};

inline BOOL CritCheckIn(const CCritSec* pcCrit) { return pcCrit->IsOwnedByCurrentThread() ? TRUE : FALSE; }
inline BOOL CritCheckOut(const CCritSec* pcCrit) { return pcCrit->IsOwnedByCurrentThread() ? FALSE : TRUE; }
