// ITimeshiftControl: the filter's control surface for hosts and its property
// page. Loads stream descriptions from a DVD VTS IFO file and chooses which
// AC-3, LPCM and subpicture sub-stream of private stream 1 reaches the
// "AC3", "LPCM" and "Subpicture" pins. The vtable order is fixed: hosts
// built against it call by slot.
#pragma once

#include "com.h"
#include "ifo/stream_info_table.h"
#include "timeshift/timeshift_guids.h"

struct ITimeshiftControl : public IUnknown {
  // Fills the filter's stream-description table from one program chain of
  // an IFO file (the one SetProgramChain chose).
  STDMETHOD(LoadStreamInfo)(const char* pszIfoPath) PURE;
  // Points every private-stream pin of a kind at sub-stream id (low 8 bits).
  STDMETHOD(SetSubstream)(LONG kind, LONG substreamId) PURE;
  // Copies the whole table into the caller's storage.
  STDMETHOD(GetStreamInfo)(StreamInfoTable* pTable) PURE;
  // Creates the private-stream pin of a kind when there is none yet.
  STDMETHOD(AddStream)(LONG kind) PURE;
  // The selected AC-3, LPCM and subpicture sub-streams; 0 without input.
  STDMETHOD(GetSubstreams)(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) PURE;
  // The program chain the next LoadStreamInfo describes.
  STDMETHOD(SetProgramChain)(LONG index) PURE;
  // A flag kept for the host (low 8 bits).
  STDMETHOD(SetAudioFlag)(LONG flag) PURE;
};
