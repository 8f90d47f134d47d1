// COutputBuffer: the bytes on their way to one descriptor (a stream file, an
// index file, standard output), gathered so that they go out in writes
// sized for the disk instead of one per sample. It writes the buffer when
// it is full and when its owner flushes it: at the live edge, after a
// while on a pipe, at the end. It keeps when its oldest byte came, so that
// an owner can bound how long bytes wait.
//
// A capacity of 0 writes every Append at once. The memory is taken at the
// first byte, so an output that never writes costs nothing. Not locked:
// the owner serialises every call.
//
// A failed write is sticky: the bytes it held are dropped, and every later
// call writes nothing and gives the same errno value.
#pragma once

#include <cstddef>
#include <memory>

#include "wintypes.h"

class COutputBuffer {
 public:
  // What the host's outputs use: a stream file or standard output, and an index.
  static constexpr size_t kStreamBytes = size_t{1} << 20;
  static constexpr size_t kIndexBytes = size_t{256} << 10;
  // How long bytes for a pipe (standard output) may wait: a player reading
  // it follows a live recording without noticing the buffer.
  static constexpr LONGLONG kPipeMaxAgeMs = 50;

  explicit COutputBuffer(size_t cbCapacity) : m_cbCapacity(cbCapacity) {}
  COutputBuffer(const COutputBuffer&) = delete;
  COutputBuffer& operator=(const COutputBuffer&) = delete;

  // Where the bytes go (borrowed; -1: nowhere yet). Before the first Append.
  void SetFd(int fd) { m_fd = fd; }
  int Fd() const { return m_fd; }

  // Appends cb bytes that came at nowMs (any monotonic milliseconds), writing
  // the buffer each time it fills; bytes of a whole buffer or more that find
  // it empty go straight out. 0, or the errno value of a failed write.
  int Append(const void* p, size_t cb, LONGLONG nowMs);
  // Writes what the buffer holds; 0 or errno.
  int Flush();
  // Flush once the oldest byte has waited maxAgeMs at nowMs.
  int FlushIfOlder(LONGLONG nowMs, LONGLONG maxAgeMs);

  size_t Pending() const { return m_cbPending; }
  // The sticky errno value of a failed write, or 0.
  int Error() const { return m_error; }

 private:
  const size_t m_cbCapacity;          // bytes held at most
  int m_fd = -1;                      // where they go; borrowed
  std::unique_ptr<char[]> m_pBytes;   // the buffer, once a byte came
  size_t m_cbPending = 0;             // bytes in it
  LONGLONG m_oldestMs = 0;            // when the oldest of them came
  int m_error = 0;                    // see Error
};
