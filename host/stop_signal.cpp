#include "host/stop_signal.h"

#include <time.h>
#include <unistd.h>

#include <atomic>

#include "host/monotonic_clock.h"

namespace {

std::atomic<int> g_stopSignal{0};    // the signal that asked; 0: none yet
std::atomic<bool> g_closing{false};  // the object goes: the next signal only wakes its waiter
std::atomic<pid_t> g_forwardTo{0};   // see ForwardTo
std::atomic<long> g_stuckGraceMs{-1};  // see EndIfStuckAfterStop; -1: not asked for
std::atomic<bool> g_stuckZeroStatus{false};

// After the stop: waits out the grace (a second signal cuts it short) and
// ends the process unless the object went meanwhile.
void EndWhenStuck(const sigset_t& set, int signal, long graceMs) {
  const LONGLONG until = MonotonicMs() + graceMs;
  for (;;) {
    const LONGLONG left = until - MonotonicMs();
    if (left <= 0) break;
    const long stepMs = left < 50 ? static_cast<long>(left) : 50;
    const timespec step{0, stepMs * 1000000};
    if (sigtimedwait(&set, nullptr, &step) > 0 && !g_closing.load()) break;
    if (g_closing.load()) return;
  }
  if (g_closing.load()) return;
  static const char kLine[] =
      "qor-timeshift: standard output is not being read; the run ends without what its reader has not taken\n";
  ssize_t ignored = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
  (void)ignored;
  _exit(g_stuckZeroStatus.load() ? 0 : 128 + signal);
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

CStopSignal::CStopSignal() {
  g_stopSignal.store(0);
  g_closing.store(false);
  g_stuckGraceMs.store(-1);
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &m_oldMask);
  m_bWaiter = pthread_create(&m_waiter, nullptr, &CStopSignal::WaitForSignals, nullptr) == 0;
  // Without a waiter the signals keep what they did before: a blocked
  // signal nobody takes would make the run impossible to interrupt.
  if (!m_bWaiter) pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

CStopSignal::~CStopSignal() {
  if (m_bWaiter) {
    g_closing.store(true);
    // Wakes the waiter, which sees g_closing and ends.
    pthread_kill(m_waiter, SIGTERM);
    pthread_join(m_waiter, nullptr);
  }
  // The run is over: a signal that came once g_closing was set went to
  // the waiter and ends nothing more; one that comes after the waiter
  // ended is delivered as the process had it before the object.
  pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

void* CStopSignal::WaitForSignals(void*) {
  const sigset_t set = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (g_closing.load()) return nullptr;
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
    const pid_t pid = g_forwardTo.load();
    if (pid > 0) kill(pid, SIGTERM);
    const long graceMs = g_stuckGraceMs.load();
    if (graceMs >= 0) {
      EndWhenStuck(set, g_stopSignal.load(), graceMs);
      // Back only when the object goes (its wake-up may have been taken).
      return nullptr;
    }
  }
}

bool CStopSignal::Requested() const { return g_stopSignal.load() != 0; }

int CStopSignal::Signal() const { return g_stopSignal.load(); }

void CStopSignal::ForwardTo(pid_t pid) { g_forwardTo.store(pid); }

void CStopSignal::EndIfStuckAfterStop(long graceMs, bool bZeroStatus) {
  g_stuckZeroStatus.store(bZeroStatus);
  g_stuckGraceMs.store(graceMs);
}

bool CStopSignal::SpawnSignalDefaults(posix_spawnattr_t* attributes) {
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults = StopSignals();
  sigaddset(&defaults, SIGPIPE);
  return posix_spawnattr_setsigmask(attributes, &empty) == 0 &&
         posix_spawnattr_setsigdefault(attributes, &defaults) == 0 &&
         posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}
