// CSeekState: where a seek stands, and the one place that moves it. A seek
// starts on the thread that calls IMediaSeeking::SetPositions (the search),
// is gated on the streaming thread (samples are refused while the search
// runs; a restart that waits for the video sequence header is taken once the
// header has gone out), and is forgotten when a new recording connects.
//
//   idle --BeginSearch--> searching --EndSearch(found, no wait)--> idle
//                                   --EndSearch(found, wait)-----> restart pending
//   restart pending --TakeRestart(header delivered)--> idle
//   any --Reset (a new connection)--> idle, seek base 0
//
// Stopping the filter keeps a pending restart: the next run still needs the
// header first. The values are shared between the seeking and the streaming
// thread without a lock: each is one atomic, and the pending position is
// published (release) before the state that makes it meaningful.
#pragma once

#include <atomic>

#include "platform.h"

// Where a seek stands.
enum SeekState : LONG {
  SEEK_IDLE = 0,             // no seek under way
  SEEK_SEARCHING = 1,        // the bisection runs; samples are refused
  SEEK_RESTART_PENDING = 2,  // reading from 0 until the video header went out
};

class CSeekState {
 public:
  // Seeking thread. Idle -> searching with the request's time as the new
  // seek base; false (the request is dropped) when a search runs or a
  // restart is pending.
  [[nodiscard]] bool BeginSearch(REFERENCE_TIME rtBase);
  // Seeking thread, once the search found llFound (any unit). Without
  // bWaitForHeader the seek is over and the reader restarts at llFound;
  // otherwise llFound is kept for later, the reader restarts at 0 and the
  // restart is pending. Returns where the reader restarts now.
  [[nodiscard]] LONGLONG EndSearch(LONGLONG llFound, bool bWaitForHeader);

  // Streaming thread: whether a sample may be parsed now.
  bool AcceptsSamples() const { return m_state.load(std::memory_order_acquire) != SEEK_SEARCHING; }
  // Streaming thread: a pending restart, taken once the header is out; true
  // with the position kept by EndSearch.
  [[nodiscard]] bool TakeRestart(bool bHeaderDelivered, LONGLONG* pllPosition);

  // A new recording: nothing of the last one's seek applies to it.
  void Reset();

  SeekState State() const { return static_cast<SeekState>(m_state.load(std::memory_order_acquire)); }
  // The time of the last request, which every output sample's time is made
  // relative to.
  REFERENCE_TIME SeekBase() const { return m_rtBase.load(std::memory_order_acquire); }

 private:
  std::atomic<LONG> m_state{SEEK_IDLE};           // a SeekState
  std::atomic<REFERENCE_TIME> m_rtBase{0};        // the last request's time
  std::atomic<LONGLONG> m_llPending{0};           // where to jump, while SEEK_RESTART_PENDING
};
