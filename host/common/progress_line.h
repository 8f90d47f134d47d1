// CProgressLine: one status line on the standard error stream, rewritten in
// place at most four times a second, and only when that stream is a
// terminal and the user did not ask for quiet.
#pragma once

#include <string>

#include "wintypes.h"

class CProgressLine {
 public:
  // bWanted: the user did not give --quiet.
  explicit CProgressLine(bool bWanted);
  ~CProgressLine();
  CProgressLine(const CProgressLine&) = delete;
  CProgressLine& operator=(const CProgressLine&) = delete;

  bool Enabled() const { return m_bEnabled; }
  // Whether a new line may be shown now (a quarter of a second after the last).
  bool Due(LONGLONG nowMs) const;
  void Show(const std::string& text, LONGLONG nowMs);
  // Erases the line, leaving the cursor at the start of an empty line.
  void Clear();

  // "[#####-----]": a bar of `width` cells, filled by done / total.
  static std::string Bar(LONGLONG done, LONGLONG total, int width);
  // Bytes as "4.9 MB".
  static std::string Megabytes(LONGLONG bytes);

  static constexpr LONGLONG kIntervalMs = 250;

 private:
  bool m_bEnabled;              // standard error is a terminal and quiet was not asked
  bool m_bShown = false;        // a line is on the screen
  LONGLONG m_lastMs = -1;       // when the line was last written
};
