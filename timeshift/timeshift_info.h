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

// Whether the program chain a load described could be read from its file.
enum TIMESHIFT_CHAIN_STATE {
  TIMESHIFT_CHAIN_READ = 0,                // read: the table lists what it lists
  TIMESHIFT_CHAIN_POINTER_PAST_END = 1,    // its search pointer lies past the end of the program-chain table
  TIMESHIFT_CHAIN_CUT_OFF = 2,             // its information runs past the end of that table
};

// What the last ITimeshiftControl::LoadStreamInfo found in its file. The
// control interface describes the first chain when the index it was given
// names none; this tells a host so.
struct TIMESHIFT_STREAM_INFO_STATUS {
  HRESULT hrLoad;         // S_OK: the file was read; S_FALSE: no load yet, or an empty path;
                          // E_FAIL: not readable as a VTS IFO (the table kept its contents)
  LONG cChains;           // program chains the file has (0 unless hrLoad is S_OK)
  LONG lRequested;        // the chain the load was asked for (SetProgramChain's index, from 0)
  BOOL bRequestedFound;   // lRequested names a chain of the file
  LONG lDescribed;        // the chain the table describes: lRequested, or 0 when that names none;
                          // -1 when no chain is described
  LONG lDescribedState;   // a TIMESHIFT_CHAIN_STATE for lDescribed (TIMESHIFT_CHAIN_READ when -1)
};

struct ITimeshiftInfo : public IUnknown {
  // The reader's state now; E_POINTER for a null pointer. Without a
  // connected input everything is 0 / FALSE.
  STDMETHOD(GetReaderStatus)(TIMESHIFT_READER_STATUS* pStatus) PURE;
  // What the last LoadStreamInfo found; E_POINTER for a null pointer.
  // Before any load: hrLoad S_FALSE, lDescribed -1, the rest 0 / FALSE.
  STDMETHOD(GetStreamInfoStatus)(TIMESHIFT_STREAM_INFO_STATUS* pStatus) PURE;
};
