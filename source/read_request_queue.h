// CReadRequestQueue: the requests queued through IAsyncReader::Request, in
// order. A request is read when a caller waits for it (WaitForNext), on that
// caller's thread: the reader has no thread of its own, so nothing needs
// starting, stopping or joining, and a request is read from the file as it
// is at that moment. A flush cancels what is queued; the cancelled requests
// come back in order, and while the flush lasts nobody waits.
#pragma once

#include <deque>

#include "platform/base/am_event.h"
#include "platform/base/crit_sec.h"
#include "sample_interfaces.h"

class CReadRequestQueue {
 public:
  struct Request {
    IMediaSample* pSample = nullptr;  // borrowed: the caller keeps its reference
    DWORD_PTR dwUser = 0;             // handed back with the sample
  };

  explicit CReadRequestQueue(HRESULT* phr);
  CReadRequestQueue(const CReadRequestQueue&) = delete;
  CReadRequestQueue& operator=(const CReadRequestQueue&) = delete;

  // Queues a request; VFW_E_WRONG_STATE during a flush.
  HRESULT Push(IMediaSample* pSample, DWORD_PTR dwUser);

  // The next request, waiting up to dwTimeout ms (or INFINITE) for one:
  // S_OK with a request the caller now reads; VFW_E_WRONG_STATE with a
  // request a flush cancelled, or with none once a flush has handed every
  // one back; VFW_E_TIMEOUT with none when nothing came in time.
  HRESULT Next(DWORD dwTimeout, Request* pNext);

  // Between the two, Push refuses and Next does not wait.
  void BeginFlush();
  void EndFlush();

 private:
  // Takes what Next would return without waiting; false when there is
  // nothing yet. Called with the lock held.
  bool TakeLocked(HRESULT* phr, Request* pNext);

  CCritSec m_lock;                  // guards the queues and the flag
  CAMEvent m_evReady;               // manual reset: set while Next would not wait
  std::deque<Request> m_queued;     // not yet taken, in order
  std::deque<Request> m_cancelled;  // cancelled by a flush, not yet handed back
  bool m_bFlushing = false;         // between BeginFlush and EndFlush
};
