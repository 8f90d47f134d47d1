// CSampleReleaser: a thread of its own that releases the samples handed to
// it, so that samples go back to their allocators from a thread other than
// the one that delivered them. In hold mode samples are kept until
// ReleaseHeld, then released on that thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sample_interfaces.h"

class CSampleReleaser {
 public:
  CSampleReleaser() = default;
  // Ends the thread; whatever is still held or queued is released here.
  ~CSampleReleaser();
  CSampleReleaser(const CSampleReleaser&) = delete;
  CSampleReleaser& operator=(const CSampleReleaser&) = delete;

  // Takes over the caller's reference. E_FAIL when no thread can be made
  // (the sample is then released at once).
  HRESULT Hand(IMediaSample* pSample);
  void SetHold(bool bHold);
  // Queues every held sample for release.
  void ReleaseHeld();
  // Held plus queued, not yet released.
  LONG Outstanding();
  // Returns once everything queued (not held) has been released.
  void Drain();

 private:
  void ThreadLoop();

  std::mutex m_mutex;                    // guards everything below
  std::condition_variable m_cvWork;      // something to release, or exit
  std::condition_variable m_cvIdle;      // the queue went empty
  std::deque<IMediaSample*> m_queue;     // to be released by the thread; one reference each
  std::deque<IMediaSample*> m_held;      // kept until ReleaseHeld; one reference each
  int m_cReleasing = 0;                  // taken off the queue, being released
  bool m_bHold = false;                  // new samples go to m_held
  bool m_bExit = false;                  // the thread must end
  std::thread m_thread;                  // started by the first Hand
};
