#include "host/run_end_detector.h"

bool CRunEndDetector::ReaderWaits(const RunObservation& o) {
  const QOR_FILE_SOURCE_COUNTERS& c = o.counters;
  if (c.cAlignedReads != m_markReads) {
    m_markReads = c.cAlignedReads;
    m_markQueries = c.cLengthQueries;
  }
  // Two queries without a read: one of them found no whole buffer ahead.
  // Before the first read the run's opening query comes on top.
  const LONGLONG needed = c.cAlignedReads == 0 ? 3 : 2;
  if (c.cLengthQueries - m_markQueries >= needed) return true;
  if (!m_bStartsAtZero) return false;
  const LONGLONG fullEnd = o.fileSize / kBufferBytes * kBufferBytes;
  return c.cbRead >= fullEnd && c.cLengthQueries - c.cAlignedReads >= 2;
}

bool CRunEndDetector::SinksQuiet(const RunObservation& o) const {
  if (!m_bHavePrevious || o.sinkInReceive != 0 || m_previous.sinkInReceive != 0) return false;
  if (o.sinkSamples != m_previous.sinkSamples) return false;
  const LONGLONG quietMs = m_quietSinceMs >= 0 ? o.nowMs - m_quietSinceMs : 0;
  // A thread of the process that is always busy (not one of the graph's)
  // must not keep the run going for ever.
  if (quietMs >= kBusyQuietMs) return true;
  if (o.othersBusy == 1 || m_previous.othersBusy == 1) return false;
  if (o.othersBusy == 0 && m_previous.othersBusy == 0) return true;
  return quietMs >= kBlindQuietMs;
}

RunEnd CRunEndDetector::Update(const RunObservation& o) {
  if (o.fileSize != m_lastSize) {
    m_lastSize = o.fileSize;
    m_lastGrowthMs = o.nowMs;
  }
  if (o.counters.cbRead != m_lastBytesRead) {
    m_lastBytesRead = o.counters.cbRead;
    m_lastReadMs = o.nowMs;
  }
  if (!m_bHavePrevious || o.sinkSamples != m_previous.sinkSamples || o.sinkInReceive != 0) {
    m_quietSinceMs = -1;
  } else if (m_quietSinceMs < 0) {
    m_quietSinceMs = m_previous.nowMs;
  }
  m_bWaitingBefore = m_bReaderWaiting;
  m_bReaderWaiting = ReaderWaits(o);

  RunEnd end = RUN_END_NONE;
  if (o.allEnded) {
    end = RUN_END_END_OF_STREAM;
  } else if (m_idleExitMs >= 0 && m_bReaderWaiting && m_bWaitingBefore && SinksQuiet(o)) {
    if (m_idleExitMs == 0) {
      end = RUN_END_CAUGHT_UP;
    } else if (o.nowMs - m_lastGrowthMs >= m_idleExitMs && o.nowMs - m_lastReadMs >= m_idleExitMs) {
      end = RUN_END_IDLE;
    }
  }
  m_previous = o;
  m_bHavePrevious = true;
  return end;
}
