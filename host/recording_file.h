// CRecordingFile: the recording as the host itself sees it, through one
// descriptor it keeps open for the whole run: a regular file (a FIFO or a
// device is refused at once, before anything could block on it), its size
// now (from the open file, so a rename or delete during the run changes
// nothing), and whether some process still holds it open for writing.
//
// The last question is answered with a read lease (fcntl F_SETLEASE with
// F_RDLCK), which Linux grants only while no descriptor anywhere has the
// file open for writing; the lease is dropped again at once, so a writer
// that opens the file meanwhile waits for microseconds at most. Where no
// lease can be had (a file of another user without CAP_LEASE, a file
// system without leases), the answer is "cannot tell" and the caller falls
// back to how long the file has stopped growing.
#pragma once

#include <string>

#include "wintypes.h"

// Whether a writer has the recording open.
enum WriterState {
  WRITER_UNKNOWN = 0,  // no lease to be had: cannot tell
  WRITER_OPEN = 1,     // some process has it open for writing
  WRITER_CLOSED = 2,   // nobody has it open for writing
};

class CRecordingFile {
 public:
  CRecordingFile() = default;
  ~CRecordingFile();
  CRecordingFile(const CRecordingFile&) = delete;
  CRecordingFile& operator=(const CRecordingFile&) = delete;

  // Opens `path` for reading without blocking and checks that it is a
  // regular file; false with a one-line reason ("cannot open PATH: ...",
  // "cannot read PATH: it is a FIFO ...").
  bool Open(const std::string& path, std::string* pError);
  bool IsOpen() const { return m_fd >= 0; }

  // The size of the open file now, -1 if it cannot be read.
  LONGLONG Size() const;
  // Whether a process holds the file open for writing now.
  WriterState Writer() const;

 private:
  int m_fd = -1;  // owned, read only
};

// Checks that `path` names a regular file the host can read, without
// blocking on a FIFO or a device; false with the reason CRecordingFile::Open gives.
bool CheckRegularFile(const std::string& path, std::string* pError);
