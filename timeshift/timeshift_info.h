// ITimeshiftInfo: what the filter is doing and what it has seen, for hosts
// that need to know rather than guess (a host that ends a run when a finished
// recording has been played to its end, a probe that lists what a recording
// holds). Read only: nothing here changes the filter.
//
// A separate interface from ITimeshiftControl, whose layout hosts rely on.
// Methods are only ever appended, never reordered.
#pragma once

#include "com.h"
#include "timeshift/timeshift_guids.h"

// The pull reader as a host sees it. All offsets are bytes of the input.
struct TIMESHIFT_READER_STATUS {
  BOOL bRunning;         // a run is under way: the filter is paused or running and the reader reads or waits
  BOOL bWaiting;         // the run waits for the input to grow: what it may read now has been handed over
  LONGLONG llPosition;   // offset just past the last byte handed to the parser in this run
  LONGLONG llLength;     // the input's length as the reader last saw it
  LONGLONG llHanded;     // bytes handed to the parser since the input connected (grows across seeks)
  LONG cWaits;           // times a run has started to wait at the live edge since the input connected
};

struct ITimeshiftInfo : public IUnknown {
  // The reader's state now; E_POINTER for a null pointer. Without a
  // connected input everything is 0 / FALSE.
  STDMETHOD(GetReaderStatus)(TIMESHIFT_READER_STATUS* pStatus) PURE;
};
