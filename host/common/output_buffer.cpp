/*
 * Gathers appended bytes in one buffer and hands them to WriteAllToFd when it fills, when Flush is
 * called or when FlushIfOlder finds them old enough. Append and Flush look at m_error before they
 * touch the descriptor.
 */
#include "host/common/output_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "host/common/fd_write.h"

int COutputBuffer::Append(const void* p, size_t cb, LONGLONG nowMs) {
  if (m_error != 0 || cb == 0) return m_error;
  const char* at = static_cast<const char*>(p);
  while (cb > 0) {
    // Tested on each pass, not just the first: with a capacity of 4 and 1 byte pending, 10 new
    // bytes go as 3 copied and flushed, then 7 written directly.
    if (m_cbPending == 0 && cb >= m_cbCapacity) {
      m_error = WriteAllToFd(m_fd, at, cb);
      return m_error;
    }
    if (!m_pBytes) {
      // Not value-initialised: the pages are touched only as bytes come.
      m_pBytes.reset(new (std::nothrow) char[m_cbCapacity]);
      if (!m_pBytes) {
        m_error = ENOMEM;
        return m_error;
      }
    }
    if (m_cbPending == 0) m_oldestMs = nowMs;
    const size_t n = std::min(cb, m_cbCapacity - m_cbPending);
    std::memcpy(m_pBytes.get() + m_cbPending, at, n);
    m_cbPending += n;
    at += n;
    cb -= n;
    if (m_cbPending == m_cbCapacity && Flush() != 0) return m_error;
  }
  return 0;
}

int COutputBuffer::Flush() {
  if (m_error != 0 || m_cbPending == 0) return m_error;
  m_error = WriteAllToFd(m_fd, m_pBytes.get(), m_cbPending);
  m_cbPending = 0;
  return m_error;
}

int COutputBuffer::FlushIfOlder(LONGLONG nowMs, LONGLONG maxAgeMs) {
  if (m_cbPending == 0 || nowMs - m_oldestMs < maxAgeMs) return m_error;
  return Flush();
}
