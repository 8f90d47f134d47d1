#include "host/stop_signal.h"

#include <signal.h>

#include <atomic>

namespace {

// Written only by the handler; a signal handler may store nothing else.
volatile std::sig_atomic_t g_stopSignal = 0;
// Read by the handler: a lock-free atomic is safe to read there.
std::atomic<pid_t> g_forwardTo{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads it");

extern "C" void OnStopSignal(int signal) {
  g_stopSignal = signal;
  const pid_t pid = g_forwardTo.load(std::memory_order_relaxed);
  if (pid > 0) kill(pid, SIGTERM);
}

}  // namespace

CStopSignal::CStopSignal() {
  g_stopSignal = 0;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &m_oldInt);
  sigaction(SIGTERM, &action, &m_oldTerm);
}

CStopSignal::~CStopSignal() {
  sigaction(SIGINT, &m_oldInt, nullptr);
  sigaction(SIGTERM, &m_oldTerm, nullptr);
}

bool CStopSignal::Requested() const { return g_stopSignal != 0; }

int CStopSignal::Signal() const { return g_stopSignal; }

void CStopSignal::ForwardTo(pid_t pid) { g_forwardTo.store(pid, std::memory_order_relaxed); }
