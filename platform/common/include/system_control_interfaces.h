// Control interfaces of the run-time system's own objects, for hosts and
// tests: driving a graph and reading its events. These have no counterpart
// in the SDK; the GUIDs are ours.
#pragma once

#include "am_media_type.h"
#include "com.h"
#include "filter_interfaces.h"

QOR_DEFINE_GUID(IID_IQorGraphControl, 0xe5a3b00b, 0x9527, 0x472e, 0xb4, 0x3c, 0xb8, 0x07, 0x4b, 0x20, 0x3b, 0x40);

// State changes of a whole graph and the events its filters reported.
struct IQorGraphControl : public IUnknown {
  // Each walks every filter, downstream filters first. Run from stopped
  // pauses the graph first; Stop from running pauses it first.
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Run)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(GetState)(FILTER_STATE* pState) PURE;
  // Waits until an event with this code has been recorded since the last
  // ClearEvents: S_OK with the first such event's parameters (either pointer
  // may be NULL), or E_ABORT when the time-out (ms, or INFINITE) passes.
  // A sink's EC_COMPLETE that a later flush of that sink cancelled is taken
  // out of the log, so after a seek EC_COMPLETE means the new segment ended.
  STDMETHOD(WaitForEvent)(LONG lEventCode, DWORD dwTimeoutMs, LONG_PTR* plParam1, LONG_PTR* plParam2) PURE;
  // The recorded events in the order they arrived.
  STDMETHOD(GetEventCount)(LONG* pcEvents) PURE;
  STDMETHOD(GetEvent)(LONG iEvent, LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2) PURE;
  STDMETHOD(ClearEvents)() PURE;
};

// A filter's notice to its graph that a flush cancelled the end of stream it
// had reported; the second parameter names the filter, as in EC_COMPLETE.
// The graph drops that filter's EC_COMPLETE and does not log the notice, so
// a renderer-like filter can take back an end that a seek made stale. Below
// EC_USER, far above the system's own codes.
constexpr LONG EC_QOR_COMPLETE_CANCELLED = 0x7F01;
