// Events and semaphores behind HANDLEs. All objects share one lock, so a
// wait on several objects sees their states together; each waiting thread
// has a condition variable of its own, entered on the objects it waits for,
// so that a signal wakes only the threads waiting for that object.
#include "sync_objects.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

enum class Kind { kEvent, kSemaphore };

// A thread inside a wait. Lives with its thread; only touched under the
// kernel lock, and entered on objects only for the duration of a wait.
struct Waiter {
  std::condition_variable wake;
};

struct SyncObject {
  Kind kind;
  bool manualReset;  // events: stays signalled until reset
  bool signalled;    // events
  LONG count;        // semaphores: current count
  LONG maximum;      // semaphores: largest count
  std::vector<Waiter*> waiters;  // threads waiting for this object now
};

std::mutex& KernelLock() {
  static std::mutex lock;
  return lock;
}

Waiter& ThisThreadsWaiter() {
  thread_local Waiter waiter;
  return waiter;
}

SyncObject* ObjectOf(HANDLE h) { return static_cast<SyncObject*>(h); }

bool IsSignalled(const SyncObject* o) { return o->kind == Kind::kEvent ? o->signalled : o->count > 0; }

// Takes the signal of an object a wait has been satisfied by.
void Acquire(SyncObject* o) {
  if (o->kind == Kind::kEvent) {
    if (!o->manualReset) o->signalled = false;
  } else {
    --o->count;
  }
}

// Wakes the threads waiting for an object; call with the kernel lock held
// (a waiter leaves the object's list only under the lock, so it is alive).
void WakeWaiters(SyncObject* o) {
  for (Waiter* w : o->waiters) w->wake.notify_one();
}

DWORD WaitFor(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (n == 0 || n > MAXIMUM_WAIT_OBJECTS || handles == nullptr) return WAIT_FAILED;
  for (DWORD i = 0; i < n; ++i)
    if (handles[i] == nullptr) return WAIT_FAILED;

  std::unique_lock<std::mutex> lock(KernelLock());
  DWORD index = WAIT_TIMEOUT;
  auto ready = [&] {
    if (waitAll) {
      for (DWORD i = 0; i < n; ++i)
        if (!IsSignalled(ObjectOf(handles[i]))) return false;
      index = 0;
      return true;
    }
    for (DWORD i = 0; i < n; ++i) {
      if (IsSignalled(ObjectOf(handles[i]))) {
        index = i;
        return true;
      }
    }
    return false;
  };
  bool satisfied = ready();
  // A poll (time-out 0) answers at once, without sleeping.
  if (!satisfied && ms != 0) {
    Waiter& self = ThisThreadsWaiter();
    for (DWORD i = 0; i < n; ++i) ObjectOf(handles[i])->waiters.push_back(&self);
    if (ms == INFINITE) {
      self.wake.wait(lock, ready);
      satisfied = true;
    } else {
      satisfied = self.wake.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
    for (DWORD i = 0; i < n; ++i) {
      auto& list = ObjectOf(handles[i])->waiters;
      auto it = std::find(list.begin(), list.end(), &self);
      if (it != list.end()) list.erase(it);
    }
  }
  if (!satisfied) return WAIT_TIMEOUT;
  if (waitAll) {
    for (DWORD i = 0; i < n; ++i) Acquire(ObjectOf(handles[i]));
  } else {
    Acquire(ObjectOf(handles[index]));
  }
  return WAIT_OBJECT_0 + index;
}

}  // namespace

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR) {
  return new (std::nothrow) SyncObject{Kind::kEvent, bManualReset != FALSE, bInitialState != FALSE, 0, 0, {}};
}

BOOL SetEvent(HANDLE h) {
  if (h == nullptr || ObjectOf(h)->kind != Kind::kEvent) return FALSE;
  std::lock_guard<std::mutex> lock(KernelLock());
  ObjectOf(h)->signalled = true;
  WakeWaiters(ObjectOf(h));
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  if (h == nullptr || ObjectOf(h)->kind != Kind::kEvent) return FALSE;
  std::lock_guard<std::mutex> lock(KernelLock());
  ObjectOf(h)->signalled = false;
  return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR) {
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) return nullptr;
  return new (std::nothrow) SyncObject{Kind::kSemaphore, false, false, lInitialCount, lMaximumCount, {}};
}

BOOL ReleaseSemaphore(HANDLE h, LONG lReleaseCount, LONG* lpPreviousCount) {
  if (h == nullptr || ObjectOf(h)->kind != Kind::kSemaphore || lReleaseCount <= 0) return FALSE;
  std::lock_guard<std::mutex> lock(KernelLock());
  SyncObject* o = ObjectOf(h);
  if (lReleaseCount > o->maximum - o->count) return FALSE;
  if (lpPreviousCount) *lpPreviousCount = o->count;
  o->count += lReleaseCount;
  WakeWaiters(o);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitFor(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  return WaitFor(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

BOOL CloseHandle(HANDLE h) {
  if (h == nullptr) return FALSE;
  delete ObjectOf(h);
  return TRUE;
}

DWORD GetCurrentThreadId() {
  static std::atomic<DWORD> next{1};
  thread_local DWORD id = next.fetch_add(1);
  return id;
}
}
