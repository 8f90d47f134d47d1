#include "host/thread_activity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The state letter of one thread: the field after the parenthesised name,
// which may itself hold spaces and parentheses.
char ThreadState(const char* tid) {
  const std::string path = std::string("/proc/self/task/") + tid + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '?';
  char buffer[512];
  const ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
  close(fd);
  if (n <= 0) return '?';
  buffer[n] = '\0';
  const char* close = std::strrchr(buffer, ')');
  if (close == nullptr || close[1] != ' ' || close[2] == '\0') return '?';
  return close[2];
}

}  // namespace

int OtherThreadsBusy() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  const long self = static_cast<long>(syscall(SYS_gettid));
  int busy = 0;
  bool bAny = false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    bAny = true;
    if (std::strtol(entry->d_name, nullptr, 10) == self) continue;
    const char state = ThreadState(entry->d_name);
    // A thread that ended between the listing and the read has no state.
    if (state == 'R' || state == 'D') {
      busy = 1;
      break;
    }
  }
  closedir(dir);
  return bAny ? busy : -1;
}
