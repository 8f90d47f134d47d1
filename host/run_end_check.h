// CRunEndCheck: decides when a demux run is over. The caller observes the
// run every few milliseconds and feeds each observation in; the check keeps
// no clock of its own, so tests drive it with scripts of observations.
//
// What it looks at:
//  - the filter's own account of its reader (ITimeshiftInfo): the run waits
//    for the input to grow, and it has handed the parser every byte the file
//    holds now (its position has reached the file's size). The size is the
//    host's own look at the file, taken after the reader's, so bytes written
//    since the reader last asked for the length keep the run going;
//  - the sinks: once the reader has handed everything over, the filter has
//    parsed it and told every output queue to send what it holds. The
//    filter says when its queues have delivered it all (ITimeshiftInfo::
//    IsDeliveryIdle, taken after the reader's status); then, with no Receive
//    call of a sink still running, the sinks have it all. Where the filter
//    cannot say, the sinks' counts must have stayed the same, with no
//    Receive call running, for kSettleMs since the reader got there;
//  - whether the recording is finished: nobody holds the file open for
//    writing any more (CRecordingFile::Writer). A recorder that pauses keeps
//    its file open, so a pause never ends the run. Where that cannot be
//    told, the file must also have stopped growing for kFallbackIdleMs.
//
// --idle-exit N replaces the writer check with N seconds of no growth and
// no bytes handed over; --idle-exit 0 takes the file as finished; --follow
// never ends by itself. An end of stream on every sink ends any run.
#pragma once

#include "host/recording_file.h"
#include "timeshift/timeshift_info.h"

// How the run is to end.
enum RunEndMode {
  RUN_END_MODE_AUTO = 0,      // when the writer is gone and everything is played
  RUN_END_MODE_IDLE = 1,      // --idle-exit N: when nothing grew and nothing was read for N seconds
  RUN_END_MODE_FINISHED = 2,  // --idle-exit 0: as soon as everything is played
  RUN_END_MODE_FOLLOW = 3,    // --follow: never by itself
};

// What the filter says of its output queues.
enum DeliveryState {
  DELIVERY_UNKNOWN = 0,  // it cannot tell
  DELIVERY_BUSY = 1,     // a queue holds or delivers samples
  DELIVERY_IDLE = 2,     // every queue has delivered all it was handed
};

// What the host sees at one moment.
struct RunObservation {
  LONGLONG nowMs = 0;                       // a monotonic clock, milliseconds
  WriterState writer = WRITER_UNKNOWN;      // taken first
  LONGLONG fileSize = 0;                    // the input's size, taken after the writer
  TIMESHIFT_READER_STATUS reader = {};      // the filter's reader, taken after the size
  DeliveryState delivery = DELIVERY_UNKNOWN;  // the filter's queues, taken after the reader
  LONGLONG sinkSamples = 0;                 // samples all sinks have received
  LONG sinkInReceive = 0;                   // Receive calls running in the sinks now
  bool allEnded = false;                    // every sink has had end of stream
  LONGLONG bytesRead = 0;                   // the file source's bytes read since the reset (for the summary)
};

enum RunEnd {
  RUN_END_NONE = 0,       // not over
  RUN_END_FINISHED,       // the writer closed the file and everything was played
  RUN_END_CAUGHT_UP,      // --idle-exit 0: everything was played
  RUN_END_IDLE,           // nothing grew and nothing was read for the idle time
  RUN_END_END_OF_STREAM,  // every sink had end of stream
};

class CRunEndCheck {
 public:
  // idleMs: the idle time of RUN_END_MODE_IDLE.
  explicit CRunEndCheck(RunEndMode mode, LONGLONG idleMs = 0) : m_mode(mode), m_idleMs(idleMs) {}

  // Takes one observation; what ended the run, or RUN_END_NONE.
  RunEnd Update(const RunObservation& o);

  // The latest observation found every byte of the file handed over.
  bool AtEnd() const { return m_bAtEnd; }
  // ... and the sinks have had everything that came of it.
  bool CaughtUp() const { return m_bCaughtUp; }
  // Whether the check wants the writer's state in the next observation
  // (probing it costs a lease, so only at the end of the data).
  bool WantsWriter() const { return m_mode == RUN_END_MODE_AUTO && m_bAtEnd; }
  // Milliseconds from the moment the reader had handed everything over to
  // the latest observation; -1 while it has not.
  LONGLONG MsSinceAtEnd() const { return m_atEndSinceMs < 0 ? -1 : m_lastMs - m_atEndSinceMs; }

  // Where the filter cannot tell its queues' state: how long the sinks must
  // stay quiet once the reader has handed everything.
  static constexpr LONGLONG kSettleMs = 30;
  // Without a writer check: how long the file must have stopped growing.
  static constexpr LONGLONG kFallbackIdleMs = 5000;
  // The reader waits with every byte of a file of `fileSize` bytes handed over.
  static bool HandedEverything(const TIMESHIFT_READER_STATUS& reader, LONGLONG fileSize);

 private:

  const RunEndMode m_mode;              // see the constructor
  const LONGLONG m_idleMs;              // see the constructor
  bool m_bHavePrevious = false;         // the fields below hold an earlier observation
  LONGLONG m_lastMs = 0;                // the latest observation's clock
  LONGLONG m_lastSamples = -1;          // sink samples at the observation before
  LONGLONG m_lastHanded = -1;           // bytes handed over at the observation before
  LONGLONG m_lastSize = -1;             // file size at its last change
  LONGLONG m_lastActivityMs = 0;        // when the size or the bytes handed over last changed
  LONGLONG m_atEndSinceMs = -1;         // since when every byte is handed over, -1: not
  LONGLONG m_quietSinceMs = -1;         // since when, at the end, the sinks took nothing, -1: not
  bool m_bAtEnd = false;                // see AtEnd
  bool m_bCaughtUp = false;             // see CaughtUp
};
