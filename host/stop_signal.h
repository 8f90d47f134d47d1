// CStopSignal: turns SIGINT and SIGTERM into a request the host's loop
// polls, so that a followed recording ends with the graph stopped and
// every file closed.
//
// The two signals are blocked in the thread that makes the object (and so
// in every thread it starts later, which inherit its mask) and taken by a
// thread of the object's own with sigwait: no handler runs at an arbitrary
// point of some other thread's code, and a signal cannot be lost in a
// runtime that defers handlers (the thread sanitizer's does). Make the
// object before any other thread exists; the mask and the signals' fate
// come back with it.
//
// A process the host feeds through a pipe (play's player) can be named to
// receive SIGTERM as soon as a stop is asked for: a write blocked on that
// pipe, on whichever thread, then fails at once instead of keeping the loop
// from ever seeing the request. Processes the host starts must reset their
// signal mask (see SpawnSignalDefaults).
#pragma once

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

class CStopSignal {
 public:
  CStopSignal();
  ~CStopSignal();
  CStopSignal(const CStopSignal&) = delete;
  CStopSignal& operator=(const CStopSignal&) = delete;

  bool Requested() const;
  // The signal that asked, 0 for none.
  int Signal() const;

  // The process sent SIGTERM when a stop is asked for (0: none).
  static void ForwardTo(pid_t pid);

  // For a run whose only output is standard output: once a stop is asked
  // for, the run has graceMs to close (the pipe's reader taking what was
  // written); if the object is still there then, or a second signal comes,
  // the process ends at once with a line on standard error, status 0 with
  // bZeroStatus, else 128 + the signal. A reader that stopped reading (a
  // paused player) would otherwise keep a write, and so the stop, waiting
  // for ever. Set once the object exists.
  static void EndIfStuckAfterStop(long graceMs, bool bZeroStatus);

  // Sets `attributes` so that a process started with them has an empty
  // signal mask and SIGINT, SIGTERM and SIGPIPE at their defaults, whatever
  // the host has blocked or ignored.
  static bool SpawnSignalDefaults(posix_spawnattr_t* attributes);

 private:
  static void* WaitForSignals(void* self);

  sigset_t m_oldMask;      // the creating thread's mask before
  pthread_t m_waiter{};    // takes the signals
  bool m_bWaiter = false;  // m_waiter runs
};
