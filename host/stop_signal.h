// CStopSignal: turns SIGINT and SIGTERM into a request the host's loop
// polls, so that a followed recording ends with the graph stopped and
// every file closed. The previous handlers come back with the object.
#pragma once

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

 private:
  struct sigaction m_oldInt;   // the handler of SIGINT before
  struct sigaction m_oldTerm;  // the handler of SIGTERM before
};
