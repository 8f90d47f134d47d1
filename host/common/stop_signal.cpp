#include "host/common/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "host/common/monotonic_clock.h"

namespace {

std::atomic<int> g_stopSignal{0};      // the signal that asked; 0: none yet
std::atomic<LONGLONG> g_stopMs{0};     // when it came (MonotonicMs)
std::atomic<bool> g_closing{false};    // Finish began: nothing ends the process any more
std::atomic<pid_t> g_forwardTo{0};     // see ForwardTo
std::atomic<long> g_stuckGraceMs{-1};  // see EndIfStuckAfterStop; -1: not asked for
std::atomic<bool> g_stuckZeroStatus{false};
std::atomic<int> g_wakeFd{-1};         // the object's eventfd, for EndIfStuckAfterStop
sigset_t g_heldMask;                   // main's mask before HoldEarly
std::atomic<bool> g_bHeld{false};      // HoldEarly blocked the signals and nothing released them

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The process ends now: standard output's reader has not taken what the
// run wrote in time.
void EndStuck(int signal) {
  static const char kLine[] =
      "qor-timeshift: standard output is not being read; the run ends without what its reader has not taken\n";
  ssize_t ignored = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
  (void)ignored;
  _exit(g_stuckZeroStatus.load() ? 0 : 128 + signal);
}

// One stop signal came. The first asks for the stop (and ends the player);
// a second one cuts the stuck grace short.
void Take(int signal) {
  int none = 0;
  if (g_stopSignal.compare_exchange_strong(none, signal)) {
    g_stopMs.store(MonotonicMs());
    const pid_t pid = g_forwardTo.load();
    if (pid > 0) kill(pid, SIGTERM);
    return;
  }
  if (g_stuckGraceMs.load() >= 0 && !g_closing.load()) EndStuck(g_stopSignal.load());
}

// Takes every signal the descriptor holds now.
void TakeAll(int fdSignals) {
  signalfd_siginfo info;
  while (read(fdSignals, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
    Take(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace

void CStopSignal::HoldEarly() {
  const sigset_t set = StopSignals();
  if (pthread_sigmask(SIG_BLOCK, &set, &g_heldMask) == 0) g_bHeld.store(true);
}

void CStopSignal::ReleaseEarlyHold() {
  if (g_bHeld.exchange(false)) pthread_sigmask(SIG_SETMASK, &g_heldMask, nullptr);
}

CStopSignal::CStopSignal() {
  g_stopSignal.store(0);
  g_closing.store(false);
  g_stuckGraceMs.store(-1);
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &m_oldMask);
  // What goes back at the end is the mask from before the early hold.
  if (g_bHeld.exchange(false)) m_oldMask = g_heldMask;
  m_fdSignals = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  m_fdWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_fdSignals >= 0 && m_fdWake >= 0) {
    g_wakeFd.store(m_fdWake);
    m_bWaiter = pthread_create(&m_waiter, nullptr, &CStopSignal::WaitForSignals, this) == 0;
  }
  // Without a waiter the signals keep what they did before: a blocked
  // signal nobody takes would make the run impossible to interrupt.
  if (!m_bWaiter) {
    g_wakeFd.store(-1);
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
  }
}

CStopSignal::~CStopSignal() {
  Finish();
  // Signals that came since Finish ask for nothing any more; the mask that
  // comes back lets later ones act as they did before the object.
  if (m_fdSignals >= 0) {
    TakeAll(m_fdSignals);
    close(m_fdSignals);
  }
  pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
  if (m_fdWake >= 0) close(m_fdWake);
}

void CStopSignal::Finish() {
  if (!m_bWaiter) return;
  g_closing.store(true);
  g_wakeFd.store(-1);
  const uint64_t one = 1;
  ssize_t ignored = write(m_fdWake, &one, sizeof(one));
  (void)ignored;
  pthread_join(m_waiter, nullptr);
  m_bWaiter = false;
  // A signal that came while the thread ended.
  TakeAll(m_fdSignals);
}

void* CStopSignal::WaitForSignals(void* self) {
  CStopSignal* const pThis = static_cast<CStopSignal*>(self);
  for (;;) {
    // Once a stop is asked for and a grace is set, the wait ends with it.
    int timeoutMs = -1;
    const long graceMs = g_stuckGraceMs.load();
    if (g_stopSignal.load() != 0 && graceMs >= 0) {
      const LONGLONG left = g_stopMs.load() + graceMs - MonotonicMs();
      if (left <= 0) {
        if (g_closing.load()) return nullptr;
        EndStuck(g_stopSignal.load());
      }
      timeoutMs = static_cast<int>(left);
    }
    pollfd fds[2] = {{pThis->m_fdSignals, POLLIN, 0}, {pThis->m_fdWake, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return nullptr;
    // Signals first: one that came with the wake-up is still taken.
    if (fds[0].revents & POLLIN) TakeAll(pThis->m_fdSignals);
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      ssize_t ignored = read(pThis->m_fdWake, &count, sizeof(count));
      (void)ignored;
      if (g_closing.load()) return nullptr;
    }
  }
}

bool CStopSignal::Requested() const { return g_stopSignal.load() != 0; }

int CStopSignal::Signal() const { return g_stopSignal.load(); }

void CStopSignal::ForwardTo(pid_t pid) { g_forwardTo.store(pid); }

void CStopSignal::EndIfStuckAfterStop(long graceMs, bool bZeroStatus) {
  g_stuckZeroStatus.store(bZeroStatus);
  g_stuckGraceMs.store(graceMs);
  // The waiter computes its timeout anew (a stop may have come already).
  const int fd = g_wakeFd.load();
  if (fd >= 0) {
    const uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof(one));
    (void)ignored;
  }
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
