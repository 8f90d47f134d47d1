/*
 * Turns stream times into wall-clock deadlines counted from one shared origin and blocks delivery
 * threads until they pass. A moved origin or a set cancel flag reaches a waiter through a notify,
 * after which it works out its deadline afresh.
 */
#include "host/sinks/playback_clock.h"

void CPlaybackClock::Start() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_origin = Clock::now();
    m_bRestartPending = false;
  }
  m_cvChanged.notify_all();
}

void CPlaybackClock::ExpectRestart() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bRestartPending = true;
}

void CPlaybackClock::FlushEnded() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_bRestartPending) return;
    m_bRestartPending = false;
    m_origin = Clock::now();
  }
  m_cvChanged.notify_all();
}

bool CPlaybackClock::WaitUntilDue(REFERENCE_TIME rtStream, const std::atomic<bool>* pbCancel) {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    if (pbCancel->load()) return false;
    // Times count 100 ns units: 20,000,000 at speed 2 is due 1 s after the origin.
    const auto offset = std::chrono::duration<double>(static_cast<double>(rtStream) / 1e7 / m_speed);
    const Clock::time_point due = m_origin + std::chrono::duration_cast<Clock::duration>(offset);
    if (Clock::now() >= due) return true;
    m_cvChanged.wait_until(hold, due);
  }
}

// Set the flag first. Passing through the lock keeps the notify from falling between a waiter's
// look at its flag and its sleep.
void CPlaybackClock::WakeAll() {
  { std::lock_guard<std::mutex> hold(m_lock); }
  m_cvChanged.notify_all();
}
