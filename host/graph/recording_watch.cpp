#include "host/graph/recording_watch.h"

#include <algorithm>

void CRecordingWatch::Start(LONGLONG nowMs) {
  m_events.Start(m_pFile->Descriptor());
  m_bIdentity = m_pFile->Identity(&m_identity);
  m_lastSize = m_pFile->Size();
  m_bPathNamesAnother = false;
  const LONGLONG agoMs = m_pFile->ModifiedAgoMs();
  m_changedMs = agoMs >= 0 ? nowMs - agoMs : nowMs;
}

bool CRecordingWatch::FollowPath(LONGLONG nowMs, std::string* pError) {
  if (!m_pFile->Open(m_path, pError)) return false;
  Start(nowMs);
  // Another file came to the path: that is a change of the recording.
  m_changedMs = std::max(m_changedMs, nowMs);
  return true;
}

RecordingLook CRecordingWatch::Look(LONGLONG nowMs, bool bProbeWriter) {
  RecordingLook look;
  m_events.Take(nowMs);
  if (bProbeWriter) {
    look.writer = m_pFile->Writer();
    if (look.writer != WRITER_UNKNOWN) look.evidence = WRITER_FROM_LEASE;
  }
  if (look.evidence == WRITER_FROM_NOTHING && m_events.Watching()) {
    if (m_events.WriterHolds()) {
      look.writer = WRITER_OPEN;
      look.evidence = WRITER_FROM_EVENTS;
    } else if (m_events.SawWriterClose()) {
      look.writer = WRITER_CLOSED;
      look.evidence = WRITER_FROM_EVENTS;
    }
  }
  look.size = m_pFile->Size();
  if (look.size != m_lastSize) m_changedMs = nowMs;
  m_lastSize = look.size;
  if (m_events.LastChangeMs() > m_changedMs) m_changedMs = m_events.LastChangeMs();
  // The path: renamed over by another file. (Deleted or moved away, it
  // names nothing, and the open file plays on.)
  FileIdentity named;
  if (!m_bPathNamesAnother && m_bIdentity && CRecordingFile::IdentityOfPath(m_path, &named) && named != m_identity) {
    m_bPathNamesAnother = true;
    m_changedMs = std::max(m_changedMs, nowMs);
  }
  look.pathNamesAnother = m_bPathNamesAnother;
  look.changedMs = m_changedMs;
  return look;
}
