/*
 * Loops over short writes: with 10 bytes and a first write of 4, the next starts at p + 4.
 */
#include "host/common/fd_write.h"

#include <unistd.h>

#include <cerrno>

int WriteAllToFd(int fd, const void* p, size_t cb) {
  const char* at = static_cast<const char*>(p);
  while (cb > 0) {
    const ssize_t n = write(fd, at, cb);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += n;
    cb -= static_cast<size_t>(n);
  }
  return 0;
}
