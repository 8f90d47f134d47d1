// Kernel synchronisation objects behind HANDLEs: events, semaphores and the
// waits on them. Implemented by the platform's system library.
#pragma once

#include "wintypes.h"

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

extern "C" {
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL bManualReset, BOOL bInitialState, LPCSTR name);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG lInitialCount, LONG lMaximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount);
// Waits until the object is signalled or the time-out (ms, or INFINITE)
// passes: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for any one of the objects (bWaitAll FALSE) or all of them:
// WAIT_OBJECT_0 + index of the first signalled one, WAIT_TIMEOUT, WAIT_FAILED.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
BOOL CloseHandle(HANDLE hObject);
DWORD GetCurrentThreadId();
}
#define CreateEvent CreateEventA
#define CreateSemaphore CreateSemaphoreA
