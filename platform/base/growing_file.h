// CGrowingFile: read access to a file that another process may still be
// writing. Nothing about the file is cached: every call asks the operating
// system for the size as it is now, so a reader sees the file grow. Reads go
// through the handle opened once, so renaming the path, writing another file
// over it or deleting it does not disturb them. The handle is a POSIX
// descriptor (growing_file_posix.cpp) or a Windows file handle opened to let
// the writer write, rename and delete (growing_file_win32.cpp).
#pragma once

#include "hresult.h"
#include "wintypes.h"

#ifdef _WIN32
#include "sync_objects.h"
#endif

class CGrowingFile {
 public:
  CGrowingFile() = default;
  ~CGrowingFile();
  CGrowingFile(const CGrowingFile&) = delete;
  CGrowingFile& operator=(const CGrowingFile&) = delete;

  // Opens the file read-only. On POSIX systems the wide name is converted
  // to UTF-8 first.
  HRESULT Open(LPCOLESTR pszFileName);
  void Close();
  bool IsOpen() const;

  // The size of the file at this moment, in bytes.
  HRESULT Size(LONGLONG* pcbSize) const;
  // Which file the handle reads, whatever became of its name: the volume
  // (device) and the file's number on it (inode; file index). Two handles
  // with the same pair read the same file.
  HRESULT Identity(ULONGLONG* pullVolume, ULONGLONG* pullFile) const;

  // Reads up to cb bytes at the byte offset. *pcbRead receives what was read:
  // fewer than cb only where the file ends now. S_OK for a full read, S_FALSE
  // for a short one (including none at all), a failure for an I/O error.
  // Safe to call from several threads at once.
  HRESULT Read(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) const;

 private:
#ifdef _WIN32
  HANDLE m_hFile = INVALID_HANDLE_VALUE;  // owned; INVALID_HANDLE_VALUE when closed
#else
  int m_fd = -1;  // owned descriptor, -1 when closed
#endif
};
