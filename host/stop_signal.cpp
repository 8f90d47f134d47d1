#include "host/stop_signal.h"

namespace {

// Written only by the handler; a signal handler may store nothing else.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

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
