// CRunEndDetector: decides when a demux run is over, from what the host can
// see without looking inside the filter: the file's size, the source's
// read counters, the sinks' totals and whether any other thread of the
// process still has work. The caller observes every few milliseconds and
// feeds each observation in; the detector keeps no clock of its own.
//
// The reader never ends the stream by itself: it reads whole 64 KiB buffers
// and, with less than one buffer ahead, asks for the length every 100 ms.
// So "the reader waits beyond the end" is read off the counters:
//  - when the run started at byte 0 (no seek), the counters were reset just
//    before it, so the bytes read are the aligned reads alone. Each loop of
//    the reader asks for the length once and then reads, after one length
//    query at the start of the run; two more length queries than reads
//    means it has asked again after its last read. Once the reads also
//    cover the last full buffer of the file's current size, that query is
//    the one that finds no whole buffer ahead: the reader waits.
//  - after a seek the run's start is unknown. Two length queries without a
//    read in between mean one of them found too little data ahead (a reader
//    blocked for a free buffer asks only once): the reader waits. Before
//    the run's first read it takes three, as the run opens with a query.
// Once it waits, the filter has parsed everything and told every output
// queue to send what it holds; what remains is for the queues' threads to
// deliver it. The sinks have it all once two observations agree: no
// sample arrived in between, no Receive call is running, and no other
// thread of the process is runnable (a queue thread woken to deliver is
// runnable until it has delivered). Where the threads' states cannot be
// read, the sample counts must stay unchanged for a longer span instead,
// and longer still when some thread of the process never rests.
#pragma once

#include "source/file_source_info.h"

// What the host sees at one moment.
struct RunObservation {
  LONGLONG nowMs = 0;                      // a monotonic clock, milliseconds
  LONGLONG fileSize = 0;                   // the input file's size now
  QOR_FILE_SOURCE_COUNTERS counters = {};  // since the reset before the run (or after the seek)
  LONGLONG sinkSamples = 0;                // samples all sinks have received
  LONG sinkInReceive = 0;                  // Receive calls running in the sinks now
  int othersBusy = 0;                      // 1: another thread is runnable, 0: none, -1: cannot tell
  bool allEnded = false;                   // every sink has had end of stream
};

enum RunEnd {
  RUN_END_NONE = 0,       // not over
  RUN_END_CAUGHT_UP,      // --idle-exit 0: the reader waits beyond the end and the sinks have everything
  RUN_END_IDLE,           // --idle-exit N: nothing grew and nothing was read for N seconds
  RUN_END_END_OF_STREAM,  // every sink had end of stream
};

class CRunEndDetector {
 public:
  // idleExitMs < 0: follow (only end of stream ends the run). bStartsAtZero:
  // the run reads from byte 0 and the counters were reset just before it.
  CRunEndDetector(LONGLONG idleExitMs, bool bStartsAtZero) : m_idleExitMs(idleExitMs), m_bStartsAtZero(bStartsAtZero) {}

  // Takes one observation; what ended the run, or RUN_END_NONE.
  RunEnd Update(const RunObservation& o);
  // Whether the latest observation found the reader waiting beyond the end.
  bool ReaderWaiting() const { return m_bReaderWaiting; }

  // The size of the buffers the reader reads.
  static constexpr LONGLONG kBufferBytes = 65536;
  // Without thread states, how long the counts must stay unchanged.
  static constexpr LONGLONG kBlindQuietMs = 50;
  // With another thread always runnable, how long they must.
  static constexpr LONGLONG kBusyQuietMs = 250;

 private:
  bool ReaderWaits(const RunObservation& o);
  // The sinks took nothing since the previous observation and nothing runs.
  bool SinksQuiet(const RunObservation& o) const;

  const LONGLONG m_idleExitMs;          // see the constructor
  const bool m_bStartsAtZero;           // see the constructor
  bool m_bHavePrevious = false;         // m_previous holds an observation
  RunObservation m_previous;            // the observation before
  bool m_bReaderWaiting = false;        // the latest verdict
  bool m_bWaitingBefore = false;        // the verdict of the observation before
  LONGLONG m_markReads = -1;            // aligned reads when they last changed
  LONGLONG m_markQueries = 0;           // length queries seen at that observation
  LONGLONG m_quietSinceMs = -1;         // since when the sinks' counts stayed the same, -1: they just changed
  LONGLONG m_lastSize = -1;             // file size at the last change
  LONGLONG m_lastGrowthMs = 0;          // when the size last changed
  LONGLONG m_lastBytesRead = -1;        // bytes read at the last change
  LONGLONG m_lastReadMs = 0;            // when the bytes read last changed
};
