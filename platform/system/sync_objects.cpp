// Events and semaphores behind HANDLEs. All objects share one lock and one
// condition variable: a wait on several objects then needs no registration,
// and the number of objects and waiters in a filter graph is small.
#include "sync_objects.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

enum class Kind { kEvent, kSemaphore };

struct SyncObject {
  Kind kind;
  bool manualReset;  // events: stays signalled until reset
  bool signalled;    // events
  LONG count;        // semaphores: current count
  LONG maximum;      // semaphores: largest count
};

std::mutex& KernelLock() {
  static std::mutex lock;
  return lock;
}

std::condition_variable& KernelSignal() {
  static std::condition_variable signal;
  return signal;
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
  bool satisfied;
  if (ms == INFINITE) {
    KernelSignal().wait(lock, ready);
    satisfied = true;
  } else {
    satisfied = KernelSignal().wait_for(lock, std::chrono::milliseconds(ms), ready);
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
  return new (std::nothrow) SyncObject{Kind::kEvent, bManualReset != FALSE, bInitialState != FALSE, 0, 0};
}

BOOL SetEvent(HANDLE h) {
  if (h == nullptr || ObjectOf(h)->kind != Kind::kEvent) return FALSE;
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    ObjectOf(h)->signalled = true;
  }
  KernelSignal().notify_all();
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
  return new (std::nothrow) SyncObject{Kind::kSemaphore, false, false, lInitialCount, lMaximumCount};
}

BOOL ReleaseSemaphore(HANDLE h, LONG lReleaseCount, LONG* lpPreviousCount) {
  if (h == nullptr || ObjectOf(h)->kind != Kind::kSemaphore || lReleaseCount <= 0) return FALSE;
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    SyncObject* o = ObjectOf(h);
    if (lReleaseCount > o->maximum - o->count) return FALSE;
    if (lpPreviousCount) *lpPreviousCount = o->count;
    o->count += lReleaseCount;
  }
  KernelSignal().notify_all();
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
