// A recorder in a child process of its own, writing a recording as real
// recorders do: keeping the file open through pauses, reopening it for
// every piece (open, append, close, as `cat piece >> rec` in a loop), or
// writing a new file and renaming it over the recording; as the test's user
// or as another one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host_test {

// How the recorder writes.
enum WriterWay {
  WRITER_KEEPS_OPEN = 0,    // one open, a write per piece, the pauses between, one close
  WRITER_REOPENS = 1,       // open, append, close for every piece
  WRITER_RENAMES_OVER = 2,  // writes `path` up to renameAt, then a new file from byte 0 to the end, renamed
                            // over `path` once it holds more than renameAt bytes
  WRITER_REPLACES_EARLY = 3,  // writes `path` (kept open) up to renameAt, then renames a finished file of the
                              // recording's first replaceBytes bytes over it and closes the first
};

struct WriterPlan {
  WriterWay way = WRITER_KEEPS_OPEN;
  std::vector<int> gapsMs;   // the pause after each piece but the last; pieces = gaps + 1
  size_t renameAt = 0;       // WRITER_RENAMES_OVER, WRITER_REPLACES_EARLY: see above
  size_t replaceBytes = 0;   // WRITER_REPLACES_EARLY: the finished file's size
  uid_t uid = 0;             // write as this user (with its own group) when asUser
  bool asUser = false;
};

class CChildWriter {
 public:
  // Starts writing `bytes` to `path` by `plan` in a child process. The
  // first piece is written before the constructor returns.
  CChildWriter(const std::vector<uint8_t>& bytes, const std::string& path, const WriterPlan& plan);
  ~CChildWriter();
  CChildWriter(const CChildWriter&) = delete;
  CChildWriter& operator=(const CChildWriter&) = delete;

  bool Started() const { return m_pid > 0; }
  // Waits for the writer to be done; its exit status (0: all written).
  int Wait();

 private:
  pid_t m_pid = -1;  // the child, until waited for
};

}  // namespace host_test
