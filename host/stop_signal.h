// CStopSignal: turns SIGINT and SIGTERM into a request the host's loop
// polls, so that a followed recording ends with the graph stopped and
// every file closed. The previous handlers come back with the object.
//
// A process the host feeds through a pipe (play's player) can be named to
// receive SIGTERM from the handler itself: a write blocked on that pipe,
// on whichever thread, then fails at once instead of keeping the loop from
// ever seeing the request.
#pragma once

#include <sys/types.h>

#include <csignal>

class CStopSignal {
 public:
  CStopSignal();
  ~CStopSignal();
  CStopSignal(const CStopSignal&) = delete;
  CStopSignal& operator=(const CStopSignal&) = delete;

  bool Requested() const;
  // The signal that asked, 0 for none.
  int Signal() const;

  // The process the handler ends with SIGTERM when a stop is asked for
  // (0: none); kept across objects, set before the first one exists.
  static void ForwardTo(pid_t pid);

 private:
  struct sigaction m_oldInt;   // the handler of SIGINT before
  struct sigaction m_oldTerm;  // the handler of SIGTERM before
};
