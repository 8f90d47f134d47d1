/*
 * Points descriptor 2 at an unlinked temporary file; Finish puts the original back and replays
 * what was collected. If the setup fails, m_fdSaved stays -1 and Finish returns an empty text.
 */
#include "host/common/stderr_capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

CStderrCapture::CStderrCapture() {
  // Text buffered earlier goes to the real stream, not into the capture.
  std::fflush(stderr);
  char path[] = "/tmp/qor-timeshift-stderr-XXXXXX";
  m_fdCapture = mkstemp(path);
  if (m_fdCapture < 0) return;
  unlink(path);
  m_fdSaved = dup(STDERR_FILENO);
  if (m_fdSaved < 0 || dup2(m_fdCapture, STDERR_FILENO) < 0) {
    if (m_fdSaved >= 0) close(m_fdSaved);
    m_fdSaved = -1;
  }
}

CStderrCapture::~CStderrCapture() { Finish(); }

std::string CStderrCapture::Finish() {
  std::string text;
  if (m_fdSaved >= 0) {
    std::fflush(stderr);
    dup2(m_fdSaved, STDERR_FILENO);
    close(m_fdSaved);
    m_fdSaved = -1;
    char buffer[4096];
    ssize_t n = 0;
    off_t at = 0;
    // pread takes its own offset, since writes through descriptor 2 have moved the shared one.
    while ((n = pread(m_fdCapture, buffer, sizeof(buffer), at)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    if (!text.empty() && write(STDERR_FILENO, text.data(), text.size()) < 0) {
      // Nowhere left to report it.
    }
  }
  if (m_fdCapture >= 0) close(m_fdCapture);
  m_fdCapture = -1;
  return text;
}
