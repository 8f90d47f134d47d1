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
// system without leases), the answer is "cannot tell" and the caller asks
// the file's events instead (CWriterWatch). For tests, QOR_HOST_NO_LEASE=1
// in the environment makes every file behave so.
#pragma once

#include <string>

#include "wintypes.h"

// Which file a descriptor or a path leads to: two with the same pair are
// the same file, whatever its names.
struct FileIdentity {
  ULONGLONG volume = 0;  // st_dev
  ULONGLONG file = 0;    // st_ino
  bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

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
  // Where a file is open already, it is replaced only once the new one is.
  bool Open(const std::string& path, std::string* pError);
  bool IsOpen() const { return m_fd >= 0; }

  // The size of the open file now, -1 if it cannot be read.
  LONGLONG Size() const;
  // Whether a process holds the file open for writing now.
  WriterState Writer() const;
  // Which file is open; false if it cannot be told.
  bool Identity(FileIdentity* pIdentity) const;
  // How long ago the open file was last written, by the system's wall clock
  // (0 for a time in the future); -1 if it cannot be told.
  LONGLONG ModifiedAgoMs() const;
  // The open descriptor (for a watch on it), -1 when closed.
  int Descriptor() const { return m_fd; }

  // Which file `path` names now; false if none (deleted, or not reachable).
  static bool IdentityOfPath(const std::string& path, FileIdentity* pIdentity);

 private:
  int m_fd = -1;              // owned, read only
  bool m_bLeases = true;      // false: behave as where no lease can be had (QOR_HOST_NO_LEASE)
};

// Checks that `path` names a regular file the host can read, without
// blocking on a FIFO or a device; false with the reason CRecordingFile::Open gives.
bool CheckRegularFile(const std::string& path, std::string* pError);
