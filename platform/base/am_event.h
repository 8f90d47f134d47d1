// CAMEvent: a Win32 event object with manual or automatic reset.
#pragma once

#include "sync_objects.h"
#include "wintypes.h"

class CAMEvent {
 public:
  explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  operator HANDLE() const { return m_hEvent; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  // TRUE when signalled within the time-out (ms, or INFINITE). An
  // automatic-reset event is reset by the wait that sees it.
  BOOL Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }
  BOOL Check() { return Wait(0); }

 private:
  HANDLE m_hEvent;  // owned
};

// The manual-reset form, under the name the base classes give it.
class CAMManualEvent : public CAMEvent {
 public:
  explicit CAMManualEvent(HRESULT* phr = nullptr) : CAMEvent(TRUE, phr) {}
};
