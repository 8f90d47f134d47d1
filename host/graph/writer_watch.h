// CWriterWatch: what the file's own events (inotify) tell of its writers,
// for where no lease can be had (the recording belongs to another user, a
// PVR daemon's): any process that may read a file may watch it. A
// modification seen and no close for writing after it means a writer still
// holds the file; every modification, close after writing and rename is a
// change, stamped with the host's clock when it is taken.
//
// The watch is on the open descriptor's file (through /proc/self/fd), so a
// rename or a delete of the name does not move it to another file. What
// came before the watch began is not seen: a writer that opened the file
// earlier and has not written since is not known.
#pragma once

#include "wintypes.h"

class CWriterWatch {
 public:
  CWriterWatch() = default;
  ~CWriterWatch();
  CWriterWatch(const CWriterWatch&) = delete;
  CWriterWatch& operator=(const CWriterWatch&) = delete;

  // Watches the file open as `fd`; false where the system gives no watch
  // (then nothing is known from events). A second call watches anew.
  bool Start(int fd);
  bool Watching() const { return m_fdEvents >= 0; }

  // Takes the events that came since the last call, stamped `nowMs`.
  void Take(LONGLONG nowMs);

  // The latest event taken was a modification with no close for writing
  // after it: a writer holds the file.
  bool WriterHolds() const { return m_bHeld; }
  // A writer closed the file after writing since the watch began.
  bool SawWriterClose() const { return m_bSawClose; }
  // When the latest change was taken, -1 for none yet.
  LONGLONG LastChangeMs() const { return m_lastChangeMs; }

 private:
  void Stop();

  int m_fdEvents = -1;          // the inotify descriptor; owned
  bool m_bHeld = false;         // see WriterHolds
  bool m_bSawClose = false;     // see SawWriterClose
  LONGLONG m_lastChangeMs = -1; // see LastChangeMs
};
