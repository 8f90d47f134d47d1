// CGrowingFile: read access to a file that another process may still be
// writing. Nothing about the file is cached: every call asks the operating
// system for the size as it is now, so a reader sees the file grow. The
// descriptor is a POSIX one (growing_file_posix.cpp) or, on Windows, one of
// the C run time's, opened to let the writer go on (growing_file_win32.cpp).
#pragma once

#include <string>

#include "wintypes.h"
#include "hresult.h"

class CGrowingFile {
 public:
  CGrowingFile() = default;
  ~CGrowingFile();
  CGrowingFile(const CGrowingFile&) = delete;
  CGrowingFile& operator=(const CGrowingFile&) = delete;

  // Opens the file read-only. A wide name is converted to UTF-8 first.
  HRESULT Open(LPCOLESTR pszFileName);
  HRESULT Open(const char* pszPath);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // The size of the file at this moment, in bytes.
  HRESULT Size(LONGLONG* pcbSize) const;

  // Reads up to cb bytes at the byte offset. *pcbRead receives what was read:
  // fewer than cb only where the file ends now. S_OK for a full read, S_FALSE
  // for a short one (including none at all), a failure for an I/O error.
  // Safe to call from several threads at once.
  HRESULT Read(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) const;

 private:
  int m_fd = -1;  // owned descriptor, -1 when closed
};

// UTF-8 form of a wide string (UTF-32 here, UTF-16 on Windows); invalid code
// points become U+FFFD.
std::string WideToUtf8(LPCOLESTR psz);
