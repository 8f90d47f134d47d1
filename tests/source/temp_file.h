// A temporary file for the source's tests, filled with a known byte pattern
// so that any byte read can be checked by its offset; it can grow while read
// (appends go through the descriptor, which stays with the file when its
// name is moved or removed).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wintypes.h"

inline BYTE PatternByte(LONGLONG offset) { return static_cast<BYTE>((offset * 7) ^ (offset >> 9)); }

class TempFile {
 public:
  explicit TempFile(LONGLONG cbInitial = 0) {
    char path[] = "/tmp/qor_reader_XXXXXX";
    m_fd = mkstemp(path);
    m_path = path;
    Append(cbInitial);
  }
  ~TempFile() {
    if (m_fd >= 0) close(m_fd);
    unlink(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Appends cb more bytes of the pattern.
  void Append(LONGLONG cb) {
    std::vector<BYTE> bytes(static_cast<size_t>(cb));
    for (LONGLONG i = 0; i < cb; ++i) bytes[static_cast<size_t>(i)] = PatternByte(m_cb + i);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(m_cb + done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    m_cb += static_cast<LONGLONG>(done);
  }

  // Makes the file cb bytes long without writing (a sparse file where the
  // file system allows), then writes cbPattern bytes of the pattern at
  // llAt; false when either fails.
  bool SparseTo(LONGLONG cb, LONGLONG llAt, LONG cbPattern) {
    if (ftruncate(m_fd, static_cast<off_t>(cb)) != 0) return false;
    std::vector<BYTE> bytes(static_cast<size_t>(cbPattern));
    for (LONG i = 0; i < cbPattern; ++i) bytes[static_cast<size_t>(i)] = PatternByte(llAt + i);
    if (pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(llAt)) != static_cast<ssize_t>(bytes.size())) {
      return false;
    }
    m_cb = std::max(cb, llAt + cbPattern);
    return true;
  }

  LONGLONG Size() const { return m_cb; }
  const std::string& Path() const { return m_path; }
  std::wstring WidePath() const { return std::wstring(m_path.begin(), m_path.end()); }

 private:
  int m_fd = -1;
  std::string m_path;
  LONGLONG m_cb = 0;  // bytes written so far; only the writing thread touches it
};

// Whether the bytes equal the pattern from the offset on.
inline bool MatchesPattern(const BYTE* p, LONGLONG offset, LONG cb) {
  for (LONG i = 0; i < cb; ++i) {
    if (p[i] != PatternByte(offset + i)) return false;
  }
  return true;
}
