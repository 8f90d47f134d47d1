#include "writer_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace host_test {
namespace {

// What the child does runs after fork in a process that had threads: only
// calls that are safe there (no allocation, no locks).
void SleepMs(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

bool WriteAll(int fd, const uint8_t* p, size_t cb) {
  while (cb > 0) {
    const ssize_t n = write(fd, p, cb);
    if (n <= 0) return false;
    p += n;
    cb -= static_cast<size_t>(n);
  }
  return true;
}

bool AppendPiece(const char* path, const uint8_t* p, size_t cb) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool bOk = WriteAll(fd, p, cb);
  return close(fd) == 0 && bOk;
}

}  // namespace

CChildWriter::CChildWriter(const std::vector<uint8_t>& bytes, const std::string& path, const WriterPlan& plan) {
  // Everything the child needs, made before the fork.
  const size_t cPieces = plan.gapsMs.size() + 1;
  std::vector<size_t> ends;
  for (size_t i = 1; i <= cPieces; ++i) ends.push_back(bytes.size() * i / cPieces);
  const std::string newPath = path + ".new";
  const std::string finishedPath = path + ".finished";
  // The first piece is there before the constructor returns: a pipe says so.
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t pid = fork();
  if (pid < 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  if (pid == 0) {
    close(ready[0]);
    if (plan.asUser && (setgid(plan.uid) != 0 || setuid(plan.uid) != 0)) _exit(3);
    const uint8_t* data = bytes.data();
    const char* target = path.c_str();
    int fd = -1;
    size_t at = 0;
    bool bRenamed = false;
    for (size_t i = 0; i < cPieces; ++i) {
      const size_t end = ends[i];
      switch (plan.way) {
        case WRITER_KEEPS_OPEN:
        case WRITER_REPLACES_EARLY:
          if (fd < 0) fd = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0 || !WriteAll(fd, data + at, end - at)) _exit(1);
          break;
        case WRITER_REOPENS:
          if (!AppendPiece(target, data + at, end - at)) _exit(1);
          break;
        case WRITER_RENAMES_OVER: {
          // The recording up to renameAt; then the new file, from byte 0,
          // renamed over it at once, and appended to under that name.
          const size_t oldEnd = std::min(end, plan.renameAt);
          if (at < oldEnd && !AppendPiece(target, data + at, oldEnd - at)) _exit(1);
          if (end > plan.renameAt && !bRenamed) {
            if (!AppendPiece(newPath.c_str(), data, end) || rename(newPath.c_str(), target) != 0) _exit(1);
            bRenamed = true;
          } else if (end > plan.renameAt && !AppendPiece(target, data + at, end - at)) {
            _exit(1);
          }
          break;
        }
      }
      at = end;
      if (i == 0) {
        const char one = 1;
        if (write(ready[1], &one, 1) != 1) _exit(1);
        close(ready[1]);
      }
      if (plan.way == WRITER_REPLACES_EARLY && end >= plan.renameAt) {
        // A finished, shorter recording comes to the name; the first is abandoned.
        const int finished = open(finishedPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (finished < 0 || !WriteAll(finished, data, plan.replaceBytes) || close(finished) != 0) _exit(1);
        if (rename(finishedPath.c_str(), target) != 0) _exit(1);
        close(fd);
        _exit(0);
      }
      if (i < plan.gapsMs.size()) SleepMs(plan.gapsMs[i]);
    }
    if (fd >= 0 && close(fd) != 0) _exit(1);
    _exit(0);
  }
  m_pid = pid;
  close(ready[1]);
  char one = 0;
  if (read(ready[0], &one, 1) != 1) {
    close(ready[0]);
    Wait();
    return;
  }
  close(ready[0]);
}

CChildWriter::~CChildWriter() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    Wait();
  }
}

int CChildWriter::Wait() {
  if (m_pid <= 0) return -1;
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0) {
  }
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace host_test
