// Writing a whole buffer to a descriptor, as the host's outputs need it: on
// through short writes and interrupted calls, and the error as errno.
#pragma once

#include <cstddef>

// Writes all `cb` bytes at p to fd; 0, or the errno value that stopped it.
int WriteAllToFd(int fd, const void* p, size_t cb);
