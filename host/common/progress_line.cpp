/*
 * Draws one status line on standard error with a carriage return and an erase-to-end escape. Show
 * paints only when Due allows it, and Clear, which the destructor also calls, erases only what
 * Show left.
 */
#include "host/common/progress_line.h"

#include <cstdio>
#include <unistd.h>

CProgressLine::CProgressLine(bool bWanted) : m_bEnabled(bWanted && isatty(STDERR_FILENO) == 1) {}

CProgressLine::~CProgressLine() { Clear(); }

bool CProgressLine::Due(LONGLONG nowMs) const {
  // m_lastMs is negative until the first line, which is therefore due at once.
  return m_bEnabled && (m_lastMs < 0 || nowMs - m_lastMs >= kIntervalMs);
}

void CProgressLine::Show(const std::string& text, LONGLONG nowMs) {
  if (!Due(nowMs)) return;
  // Back to the start of the line, the text, then erase what is left of an
  // older, longer one.
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  m_bShown = true;
  m_lastMs = nowMs;
}

void CProgressLine::Clear() {
  if (!m_bShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  m_bShown = false;
}

std::string CProgressLine::Bar(LONGLONG done, LONGLONG total, int width) {
  int filled = 0;
  // 3 of 10 at width 20 fills 3 * 20 / 10 = 6 cells; done beyond total fills exactly width.
  if (total > 0 && done > 0) filled = done >= total ? width : static_cast<int>(done * width / total);
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') + "]";
}

std::string CProgressLine::Megabytes(LONGLONG bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}
