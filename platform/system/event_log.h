// CEventLog: the events a graph's filters reported, in arrival order, with
// waits for a given event. Safe for any number of threads.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "hresult.h"
#include "wintypes.h"

class CEventLog {
 public:
  struct Event {
    LONG lCode;
    LONG_PTR lParam1;
    LONG_PTR lParam2;
  };

  void Record(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2);
  // Forgets every EC_COMPLETE whose second parameter is lFilter.
  void DropCompletions(LONG_PTR lFilter);
  // S_OK with the first recorded event of the code, or E_ABORT when none
  // arrives within the time-out (ms, or INFINITE).
  HRESULT WaitFor(LONG lCode, DWORD dwTimeoutMs, Event* pEvent);
  LONG Count();
  // E_INVALIDARG when the index is out of range.
  HRESULT Get(LONG iEvent, Event* pEvent);
  void Clear();

 private:
  bool FindLocked(LONG lCode, Event* pEvent) const;

  std::mutex m_mutex;               // guards m_events
  std::condition_variable m_cv;     // a new event arrived
  std::vector<Event> m_events;      // since construction or the last Clear
};
