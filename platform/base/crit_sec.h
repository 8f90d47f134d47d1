// CCritSec: a recursive lock, as a Win32 critical section is; and the checks
// the base classes use to assert lock ownership.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "wintypes.h"

class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() {
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++m_lockCount;
  }

  void Unlock() {
    if (--m_lockCount == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
  }

  // Whether the calling thread holds the lock.
  bool IsOwnedByCurrentThread() const {
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::recursive_mutex m_mutex;
  std::atomic<std::thread::id> m_owner{};  // holder, for ownership checks
  int m_lockCount = 0;                     // recursion depth; only the holder touches it
};

inline BOOL CritCheckIn(const CCritSec* pcCrit) { return pcCrit->IsOwnedByCurrentThread() ? TRUE : FALSE; }
inline BOOL CritCheckOut(const CCritSec* pcCrit) { return pcCrit->IsOwnedByCurrentThread() ? FALSE : TRUE; }
