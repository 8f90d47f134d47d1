// CTempFile under POSIX: mkostemps in $TMPDIR (or /tmp), positional writes
// on the descriptor, ftruncate for the length (sparse on most file systems).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/temp_file.h"

namespace qor_test {

bool CTempFile::Create(const std::string& suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qor_test_XXXXXX" + suffix;
  // Close-on-exec: a program the test starts must not inherit the handle
  // (it would hold the file open for writing).
  const int fd = mkostemps(&pattern[0], static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return false;
  m_handle = fd;
  m_path = pattern;
  m_widePath.assign(m_path.begin(), m_path.end());
  for (size_t i = 0; i < m_path.size(); ++i) m_widePath[i] = static_cast<unsigned char>(m_path[i]);
  return true;
}

void CTempFile::CloseFile() { close(static_cast<int>(m_handle)); }

void CTempFile::RemoveFile() { unlink(m_path.c_str()); }

size_t CTempFile::WriteAt(uint64_t offset, const uint8_t* p, size_t cb) {
  size_t done = 0;
  while (done < cb) {
    const ssize_t n = pwrite(static_cast<int>(m_handle), p + done, cb - done, static_cast<off_t>(offset + done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool CTempFile::Resize(uint64_t cb) { return ftruncate(static_cast<int>(m_handle), static_cast<off_t>(cb)) == 0; }

}  // namespace qor_test
