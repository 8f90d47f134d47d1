#include "host/graph/run_end_check.h"

#include <algorithm>

bool CRunEndCheck::HandedEverything(const TIMESHIFT_READER_STATUS& reader, LONGLONG fileSize) {
  if (!reader.bRunning || !reader.bWaiting || fileSize < 0) return false;
  return reader.llPosition >= fileSize;
}

bool CRunEndCheck::Quiet(WriterState writer, LONGLONG changedMs, LONGLONG nowMs, LONGLONG graceMs) {
  if (writer == WRITER_OPEN) return false;
  return changedMs < 0 || nowMs - changedMs >= graceMs;
}

RunEnd CRunEndCheck::Update(const RunObservation& o) {
  // Whether this observation was taken with the writer's state asked for.
  const bool bWriterAsked = WantsWriter();
  const bool bHanded = m_bHavePrevious && o.reader.llHanded != m_lastHanded;
  const bool bSamples = m_bHavePrevious && o.sinkSamples != m_lastSamples;
  if (m_bHavePrevious && o.fileSize != m_lastSize) m_lastGrowthMs = o.nowMs;
  m_lastSize = o.fileSize;
  m_lastHanded = o.reader.llHanded;
  m_lastSamples = o.sinkSamples;
  m_lastMs = o.nowMs;
  m_bHavePrevious = true;

  m_bAtEnd = HandedEverything(o.reader, o.fileSize);
  if (!m_bAtEnd || bHanded) {
    m_atEndSinceMs = m_bAtEnd ? o.nowMs : -1;
    m_quietSinceMs = -1;
  } else if (m_atEndSinceMs < 0) {
    m_atEndSinceMs = o.nowMs;
  }
  // At the end, the sinks' quiet span starts anew with every sample and
  // every Receive call that is still running.
  if (!m_bAtEnd || bSamples || o.sinkInReceive != 0) {
    m_quietSinceMs = m_bAtEnd && o.sinkInReceive == 0 ? o.nowMs : -1;
  } else if (m_quietSinceMs < 0) {
    m_quietSinceMs = o.nowMs;
  }
  switch (o.delivery) {
    case DELIVERY_IDLE:
      m_bCaughtUp = m_bAtEnd && o.sinkInReceive == 0;
      break;
    case DELIVERY_BUSY:
      m_bCaughtUp = false;
      break;
    case DELIVERY_UNKNOWN:
      m_bCaughtUp = m_bAtEnd && m_quietSinceMs >= 0 && o.nowMs - m_quietSinceMs >= kSettleMs;
      break;
  }

  if (o.allEnded) return RUN_END_END_OF_STREAM;
  if (!m_bCaughtUp) return RUN_END_NONE;
  switch (m_mode) {
    case RUN_END_MODE_FINISHED:
      return RUN_END_CAUGHT_UP;
    case RUN_END_MODE_AUTO: {
      // The writer, known or not, is judged from a look taken for it.
      if (!bWriterAsked) return RUN_END_NONE;
      const LONGLONG changedMs = std::max(o.changedMs, m_lastGrowthMs);
      if (!Quiet(o.writer, changedMs, o.nowMs, m_graceMs)) return RUN_END_NONE;
      // "Finished" only where a writer could be seen to be gone.
      return o.writer == WRITER_CLOSED && o.evidence != WRITER_FROM_NOTHING ? RUN_END_FINISHED : RUN_END_QUIET;
    }
    case RUN_END_MODE_FOLLOW:
      break;
  }
  return RUN_END_NONE;
}
