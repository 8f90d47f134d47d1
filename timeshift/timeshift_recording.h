// ITimeshiftRecording: what a host tells the filter of the recording it
// plays. Only a host can know that a recording is finished (the filter sees
// a file that has stopped growing, which a paused recorder's file does too),
// so the host says so; until it does, the filter waits at the end of the
// data for more, as for a recording still being written.
//
// An interface of its own: ITimeshiftInfo only reads, and
// ITimeshiftControl's layout is fixed. Methods are only ever appended.
#pragma once

#include "com.h"
#include "timeshift/timeshift_guids.h"

struct ITimeshiftRecording : public IUnknown {
  // The recording is finished: once the reader has read the input to its
  // end, the filter delivers what is left of its last packet, cut by the
  // end of the file (its payload up to the last byte), and ends its
  // streams. A recording that grows after all is read on first. Holds for
  // the connected input and its seeks; a new connection forgets it. S_OK;
  // VFW_E_NOT_CONNECTED without a connected input (nothing to finish).
  STDMETHOD(SetRecordingFinished)() PURE;
};
