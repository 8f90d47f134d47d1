#include "host/graph/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// What a file that is not regular is, for the message.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

// A lease that breaks (a writer opening the file in the moment the probe
// holds it) is announced with SIGIO, whose default action ends the
// process. The host installs no handler for it, so it is ignored once.
void IgnoreLeaseBreaks() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old = {};
    if (sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGIO, &ignore, nullptr);
    }
  });
}

}  // namespace

CRecordingFile::~CRecordingFile() {
  if (m_fd >= 0) close(m_fd);
}

bool CRecordingFile::Open(const std::string& path, std::string* pError) {
  // An open file stays open until the new one is: a failed Open changes nothing.
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *pError = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *pError = "cannot open " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *pError = "cannot open " + path + ": " + std::strerror(EISDIR);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // The filter seeks and re-reads its input: it needs a file, not a stream.
    *pError = "cannot read " + path + ": it is " + KindOf(st.st_mode) +
              "; the filter reads a recording from a regular file, which may still be growing";
    close(fd);
    return false;
  }
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
  const char* noLease = std::getenv("QOR_HOST_NO_LEASE");
  m_bLeases = noLease == nullptr || std::strcmp(noLease, "1") != 0;
  return true;
}

LONGLONG CRecordingFile::Size() const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  return static_cast<LONGLONG>(st.st_size);
}

WriterState CRecordingFile::Writer() const {
  if (m_fd < 0 || !m_bLeases) return WRITER_UNKNOWN;
  IgnoreLeaseBreaks();
  if (fcntl(m_fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(m_fd, F_SETLEASE, F_UNLCK);
    return WRITER_CLOSED;
  }
  // EAGAIN (or EBUSY): the file is open for writing somewhere. Anything
  // else (EACCES, EINVAL, ENOLCK) means no lease can be had here.
  return errno == EAGAIN || errno == EBUSY ? WRITER_OPEN : WRITER_UNKNOWN;
}

bool CRecordingFile::Identity(FileIdentity* pIdentity) const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return false;
  pIdentity->volume = static_cast<ULONGLONG>(st.st_dev);
  pIdentity->file = static_cast<ULONGLONG>(st.st_ino);
  return true;
}

LONGLONG CRecordingFile::ModifiedAgoMs() const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const LONGLONG nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  const LONGLONG modifiedMs = static_cast<LONGLONG>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return nowMs > modifiedMs ? nowMs - modifiedMs : 0;
}

bool CRecordingFile::IdentityOfPath(const std::string& path, FileIdentity* pIdentity) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  pIdentity->volume = static_cast<ULONGLONG>(st.st_dev);
  pIdentity->file = static_cast<ULONGLONG>(st.st_ino);
  return true;
}

bool CheckRegularFile(const std::string& path, std::string* pError) {
  CRecordingFile file;
  return file.Open(path, pError);
}
