#include "host/stop_signal.h"

#include <atomic>

namespace {

std::atomic<int> g_stopSignal{0};    // the signal that asked; 0: none yet
std::atomic<bool> g_closing{false};  // the object goes: the next signal only wakes its waiter
std::atomic<pid_t> g_forwardTo{0};   // see ForwardTo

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
  }
}

bool CStopSignal::Requested() const { return g_stopSignal.load() != 0; }

int CStopSignal::Signal() const { return g_stopSignal.load(); }

void CStopSignal::ForwardTo(pid_t pid) { g_forwardTo.store(pid); }

bool CStopSignal::SpawnSignalDefaults(posix_spawnattr_t* attributes) {
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults = StopSignals();
  sigaddset(&defaults, SIGPIPE);
  return posix_spawnattr_setsigmask(attributes, &empty) == 0 &&
         posix_spawnattr_setsigdefault(attributes, &defaults) == 0 &&
         posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}
