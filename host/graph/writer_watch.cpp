#include "host/graph/writer_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

CWriterWatch::~CWriterWatch() { Stop(); }

void CWriterWatch::Stop() {
  if (m_fdEvents >= 0) close(m_fdEvents);
  m_fdEvents = -1;
}

bool CWriterWatch::Start(int fd) {
  Stop();
  m_bHeld = m_bSawClose = false;
  m_lastChangeMs = -1;
  if (fd < 0) return false;
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (events < 0) return false;
  // The descriptor's own file, whatever became of its name.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (inotify_add_watch(events, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVE_SELF) < 0) {
    close(events);
    return false;
  }
  m_fdEvents = events;
  return true;
}

void CWriterWatch::Take(LONGLONG nowMs) {
  if (m_fdEvents < 0) return;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(m_fdEvents, buffer, sizeof(buffer));
    if (got <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
      const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        // Events were lost: a writer may have written last.
        m_bHeld = true;
        m_lastChangeMs = nowMs;
        continue;
      }
      // In the order they came: a close after the write releases the file.
      if (e->mask & IN_MODIFY) m_bHeld = true;
      if (e->mask & IN_CLOSE_WRITE) {
        m_bHeld = false;
        m_bSawClose = true;
      }
      if (e->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVE_SELF)) m_lastChangeMs = nowMs;
    }
  }
}
