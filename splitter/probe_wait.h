// CProbeWait: how long the connection waits for a recording that has just
// begun before the parser probes it. The probe looks for streams in a
// window at the start of the input; a player connects the moment the file
// exists, when it may hold a few KB or nothing. So while the input holds
// less than the window and keeps growing, the connection waits, until the
// window is there or kMaxWaitMs have passed; an input whose length stays
// the same for kQuietMs is taken as finished (a short file) and probed at
// once, as is an input that already holds the window. An empty input is
// waited for to the end: there is nothing to probe in it.
//
// Plain logic that the filter asks with lengths and times; tests drive it
// with their own.
#pragma once

#include "platform.h"

class CProbeWait {
 public:
  // The longest the connection waits for the window.
  static constexpr DWORD kMaxWaitMs = 5000;
  // A length unchanged this long: no writer is adding to the input.
  static constexpr DWORD kQuietMs = 100;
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
};
