/*
 * Turns a series of observations into a verdict on the run. Update first refreshes its time marks
 * for activity, end of data and quiet sinks, then derives the caught-up state, and last lets the
 * mode choose the ending. Observations must come in time order, since spans are differences of
 * their clocks.
 */
#include "host/run_end_check.h"

bool CRunEndCheck::HandedEverything(const TIMESHIFT_READER_STATUS& reader, LONGLONG fileSize) {
  if (!reader.bRunning || !reader.bWaiting || fileSize < 0) return false;
  return reader.llPosition >= fileSize;
}

RunEnd CRunEndCheck::Update(const RunObservation& o) {
  const bool bHanded = m_bHavePrevious && o.reader.llHanded != m_lastHanded;
  const bool bSamples = m_bHavePrevious && o.sinkSamples != m_lastSamples;
  // The first observation counts as activity, so idle time runs from it and not from clock zero.
  if (o.fileSize != m_lastSize || bHanded || !m_bHavePrevious) m_lastActivityMs = o.nowMs;
  m_lastSize = o.fileSize;
  m_lastHanded = o.reader.llHanded;
  m_lastSamples = o.sinkSamples;
  m_lastMs = o.nowMs;
  m_bHavePrevious = true;

  m_bAtEnd = HandedEverything(o.reader, o.fileSize);
  // Newly handed bytes restart both spans, even when the reader is already at the end again.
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
      // With quiet since 1000, an observation at 1029 is too early and one at 1030 is enough.
      m_bCaughtUp = m_bAtEnd && m_quietSinceMs >= 0 && o.nowMs - m_quietSinceMs >= kSettleMs;
      break;
  }

  if (o.allEnded) return RUN_END_END_OF_STREAM;
  if (!m_bCaughtUp) return RUN_END_NONE;
  const LONGLONG idleMs = o.nowMs - m_lastActivityMs;
  switch (m_mode) {
    case RUN_END_MODE_FINISHED:
      return RUN_END_CAUGHT_UP;
    case RUN_END_MODE_IDLE:
      return idleMs >= m_idleMs ? RUN_END_IDLE : RUN_END_NONE;
    case RUN_END_MODE_AUTO:
      if (o.writer == WRITER_CLOSED) return RUN_END_FINISHED;
      if (o.writer == WRITER_UNKNOWN && idleMs >= kFallbackIdleMs) return RUN_END_IDLE;
      return RUN_END_NONE;
    case RUN_END_MODE_FOLLOW:
      break;
  }
  return RUN_END_NONE;
}
