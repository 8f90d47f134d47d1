// WaitUntil: how the test's filters let the test thread wait for a state
// that their streaming threads bring about (a number of samples, an end of
// stream): the state is read under its lock, and every change sets an
// automatic-reset event, so a wait ends as soon as the state may have
// changed. The time limit is only the bound after which the test fails.
#pragma once

#include "platform/base/am_event.h"
#include "platform/base/auto_lock.h"
#include "platform/base/crit_sec.h"

// TRUE once done() holds under *pLock; FALSE if it has not within
// dwTimeoutMs. A change between the check and the wait leaves the event set.
template <class Done>
bool WaitUntil(CCritSec* pLock, CAMEvent* pChanged, Done done, DWORD dwTimeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    {
      CAutoLock lock(pLock);
      if (done()) return true;
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= dwTimeoutMs) return false;
    pChanged->Wait(dwTimeoutMs - elapsed);
  }
}
