// CRecordingWriter: writes a recording into a new temporary file as a
// recorder does, piece by piece, through a handle that lets others read the
// file, move its name and delete it meanwhile. Whatever the name then
// stands for is removed at the end.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

class CRecordingWriter {
 public:
  explicit CRecordingWriter(std::vector<char> bytes) : m_bytes(std::move(bytes)) {}
  ~CRecordingWriter();
  CRecordingWriter(const CRecordingWriter&) = delete;
  CRecordingWriter& operator=(const CRecordingWriter&) = delete;

  // Creates the file, empty; false when it cannot.
  bool Create();
  const std::wstring& Path() const { return m_path; }
  size_t Size() const { return m_bytes.size(); }

  // Appends the recording's bytes up to byte `end`.
  bool WriteTo(size_t end);
  // Appends the rest in pieces of the given sizes (cycled), pausing
  // dwPauseMs after each; calls between(n) after the n-th piece.
  template <class Between>
  bool WriteRest(const std::vector<size_t>& pieces, DWORD dwPauseMs, Between between) {
    for (size_t n = 0; m_written < m_bytes.size(); ++n) {
      if (!WriteTo(m_written + pieces[n % pieces.size()])) return false;
      between(n);
      Sleep(dwPauseMs);
    }
    return true;
  }
  // Closes the writer's handle: the recording is finished.
  void Close();

 private:
  std::vector<char> m_bytes;               // the whole recording
  std::wstring m_path;                     // the file's name as created
  HANDLE m_hFile = INVALID_HANDLE_VALUE;   // owned, open for writing
  size_t m_written = 0;                    // bytes written so far
};
