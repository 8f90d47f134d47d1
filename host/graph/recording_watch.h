// CRecordingWatch: the recording as the rule that ends a run sees it, from
// the host's own descriptor (CRecordingFile) and the path it was named by:
//  - whether a writer holds the file: from a read lease where one can be
//    had, else from the file's events (CWriterWatch), else not known;
//  - when it last changed: its growth, a close after writing, a rename (of
//    it, or of another file over its path), counted from the file's
//    modification time at the first look, so a recording finished long ago
//    is quiet at once;
//  - whether its path now names another file (a recorder that renamed a
//    new file over it): the run goes on with the file it opened.
#pragma once

#include <string>

#include "host/graph/recording_file.h"
#include "host/graph/writer_watch.h"

// Where the writer's state came from.
enum WriterEvidence {
  WRITER_FROM_NOTHING = 0,  // no lease, no events: not known
  WRITER_FROM_LEASE = 1,    // a lease was granted or refused
  WRITER_FROM_EVENTS = 2,   // the file's events: a close after writing, or a write with no close after it
};

// One look at the recording.
struct RecordingLook {
  WriterState writer = WRITER_UNKNOWN;        // taken first
  WriterEvidence evidence = WRITER_FROM_NOTHING;
  LONGLONG size = -1;                         // the open file's size, taken after the writer
  LONGLONG changedMs = -1;                    // when it last changed (the caller's clock); -1: never known
  bool pathNamesAnother = false;              // the path now names another file
};

class CRecordingWatch {
 public:
  // Both borrowed; pFile is open and outlives the watch.
  CRecordingWatch(CRecordingFile* pFile, const std::string& path) : m_pFile(pFile), m_path(path) {}

  // Begins watching the open file at `nowMs`: its events from now on, its
  // last change from its modification time.
  void Start(LONGLONG nowMs);
  // Takes a look; the lease (which costs a moment of the writer's) only
  // with bProbeWriter, else the writer is what the events say.
  RecordingLook Look(LONGLONG nowMs, bool bProbeWriter);
  // Opens the file the path names now in place of the open one and watches
  // it from `nowMs` (before anything of it was played); false with a reason.
  bool FollowPath(LONGLONG nowMs, std::string* pError);

  const CRecordingFile& File() const { return *m_pFile; }
  const std::string& Path() const { return m_path; }

 private:
  CRecordingFile* const m_pFile;   // borrowed
  const std::string m_path;        // as given on the command line
  CWriterWatch m_events;           // the open file's events
  FileIdentity m_identity;         // the open file's
  bool m_bIdentity = false;        // m_identity is known
  LONGLONG m_changedMs = -1;       // the latest change known; -1: none
  LONGLONG m_lastSize = -1;        // the size at the look before
  bool m_bPathNamesAnother = false;  // noticed once, it stays
};
