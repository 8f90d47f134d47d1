// CProbeWait: how long the connection waits for a recording that has just
// begun before the parser probes it. The probe looks for streams in a
// window at the start of the input; a player connects the moment the file
// exists, when it may hold a few KB or nothing. So while the input holds
// less than the window and keeps growing, the connection waits, until the
// window is there or kMaxWaitMs have passed; an input whose length stays
// the same for kQuietMs from the first look is taken as finished (a short
// file) and probed, as is an input that already holds the window at once.
// Once the input has grown during the wait a writer is known to be at work,
// and recorders pause between pieces (a recorder that reopens its file per
// piece, every half second or two): then only kQuietAfterGrowthMs without
// growth ends the wait early. An empty input is waited for to the end:
// there is nothing to probe in it.
//
// Plain logic that the filter asks with lengths and times; tests drive it
// with their own.
#pragma once

#include "platform.h"

class CProbeWait {
 public:
  // The longest the connection waits for the window.
  static constexpr DWORD kMaxWaitMs = 5000;
  // A length unchanged this long from the first look: no writer is adding
  // to the input (every short finished file costs this much at connection).
  static constexpr DWORD kQuietMs = 100;
  // A length unchanged this long after it grew during the wait: the writer
  // has stopped, not paused between two pieces.
  static constexpr DWORD kQuietAfterGrowthMs = 2000;
  // Milliseconds between two looks at the length.
  static constexpr DWORD kPollMs = 20;

  // A window of cbWindow bytes.
  explicit CProbeWait(LONGLONG cbWindow) : m_cbWindow(cbWindow) {}

  // The input is llLength bytes long at dwNowMs (any monotonic
  // milliseconds; the first call starts the wait): true to probe now, or
  // false to look again after *pdwWaitMs.
  [[nodiscard]] bool ProbeNow(LONGLONG llLength, DWORD dwNowMs, DWORD* pdwWaitMs);

 private:
  const LONGLONG m_cbWindow;   // bytes the probe looks at
  bool m_bStarted = false;     // a first look was made
  DWORD m_dwStart = 0;         // when
  LONGLONG m_llLast = 0;       // the length at the last change
  DWORD m_dwLastChange = 0;    // when it last changed (or the first look)
  bool m_bGrew = false;        // the length changed during the wait: a writer is at work
};
