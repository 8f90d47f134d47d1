// CPlaybackClock: paces the host's sinks the way a renderer's clock does,
// so that a demo plays at a chosen speed instead of as fast as the filter
// delivers. A sample stamped with stream time t is due at the wall-clock
// moment origin + t / speed. A seek moves the origin: the clock is told
// before the seek, and the first sink whose flush ends restarts it, so the
// new segment's times (relative to the seek target) count from then.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "wintypes.h"

class CPlaybackClock {
 public:
  explicit CPlaybackClock(double speed) : m_speed(speed) {}

  // Stream time 0 is now.
  void Start();
  // The next ended flush restarts the clock.
  void ExpectRestart();
  // From a sink: its flush has ended.
  void FlushEnded();
  // Waits until a sample stamped rtStream is due; false when *pbCancel was
  // set (a flush or stop) before that.
  bool WaitUntilDue(REFERENCE_TIME rtStream, const std::atomic<bool>* pbCancel);
  // Wakes every wait so that it looks at its cancel flag.
  void WakeAll();

 private:
  using Clock = std::chrono::steady_clock;

  const double m_speed;                // stream seconds per wall second
  std::mutex m_lock;                   // guards the two fields below
  std::condition_variable m_cvChanged; // the origin moved or a wait was cancelled
  Clock::time_point m_origin = Clock::now();  // the wall time of stream time 0
  bool m_bRestartPending = false;      // see ExpectRestart
};
