// CStopSignal: turns SIGINT and SIGTERM into a request the host's loop
// polls, so that a followed recording ends with the graph stopped and
// every file closed.
//
// The two signals are blocked from the first statement of main (HoldEarly)
// in the main thread, and so in every thread it starts later, which inherit
// its mask; a signal that comes before the object exists waits, pending,
// for it. The object reads them through a signalfd on a thread of its own:
// no handler runs at an arbitrary point of some other thread's code, and a
// signal cannot be lost in a runtime that defers handlers (the thread
// sanitizer's does). The thread is woken to end through an eventfd, never
// through a signal, so ending it cannot swallow a stop signal that has just
// come: Finish takes every signal that came before it, on the caller's
// thread if need be, and a run decides its status after Finish. Make the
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
  // Ends the thread that takes the signals and takes, on this thread, any
  // that came meanwhile: after it, Signal() counts every stop signal that
  // came before the call. Later ones wait until the object goes (and then
  // have the effect they had before it). Idempotent.
  void Finish();

  // The process sent SIGTERM when a stop is asked for (0: none).
  static void ForwardTo(pid_t pid);

  // For a run whose only output is standard output: once a stop is asked
  // for, the run has graceMs to close (the pipe's reader taking what was
  // written); if the object is still there then, or a second signal comes,
  // the process ends at once with a line on standard error, status 0 with
  // bZeroStatus, else 128 + the signal. A reader that stopped reading (a
  // paused player) would otherwise keep a write, and so the stop, waiting
  // for ever. Set once the object exists; a stop asked for before counts
  // its grace from the moment it was asked for.
  static void EndIfStuckAfterStop(long graceMs, bool bZeroStatus);

  // The first statement of main: blocks the stop signals before anything
  // else runs, so that none that comes before an object exists is lost.
  static void HoldEarly();
  // For a command that makes no object: the mask main had before HoldEarly,
  // so that a signal (also one that came meanwhile) acts as it did.
  static void ReleaseEarlyHold();

  // Sets `attributes` so that a process started with them has an empty
  // signal mask and SIGINT, SIGTERM and SIGPIPE at their defaults, whatever
  // the host has blocked or ignored.
  static bool SpawnSignalDefaults(posix_spawnattr_t* attributes);

 private:
  static void* WaitForSignals(void* self);

  sigset_t m_oldMask;      // the creating thread's mask before (or before HoldEarly)
  int m_fdSignals = -1;    // signalfd of the stop signals; owned
  int m_fdWake = -1;       // eventfd that wakes the thread; owned
  pthread_t m_waiter{};    // takes the signals
  bool m_bWaiter = false;  // m_waiter runs (until Finish)
};
