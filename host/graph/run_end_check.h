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
//  - whether the recording is finished (CRecordingWatch): no writer holds
//    the file, and nothing changed (growth, a close after writing, a rename)
//    for the grace. A recorder that pauses keeps its file open, so a pause
//    never ends the run; one that reopens the file for every piece closes
//    it between pieces, and the grace outlasts the gap; a recording
//    finished longer than the grace ago ends at once. Where no writer can
//    be observed, the grace alone decides, and the run says it guessed.
//
// --idle-exit N sets the grace to N seconds; --idle-exit 0 takes the file
// as finished; --follow never ends by itself. An end of stream on every
// sink ends any run.
#pragma once

#include "host/graph/recording_watch.h"
#include "timeshift/timeshift_info.h"

// How the run is to end.
enum RunEndMode {
  RUN_END_MODE_AUTO = 0,      // when no writer holds the file, nothing changed for the grace, and everything is played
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
  WriterEvidence evidence = WRITER_FROM_NOTHING;  // where the writer's state came from
  LONGLONG changedMs = -1;                  // when the recording last changed (CRecordingWatch); -1: not known
  bool pathNamesAnother = false;            // the recording's path now names another file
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
  RUN_END_FINISHED,       // no writer holds the file (as observed), nothing changed for the grace, all played
  RUN_END_CAUGHT_UP,      // --idle-exit 0: everything was played
  RUN_END_QUIET,          // nothing changed for the grace, no writer could be observed: a guess
  RUN_END_END_OF_STREAM,  // every sink had end of stream
};

class CRunEndCheck {
 public:
  // graceMs: how long a recording no writer holds must rest (RUN_END_MODE_AUTO).
  explicit CRunEndCheck(RunEndMode mode, LONGLONG graceMs = kDefaultGraceMs) : m_mode(mode), m_graceMs(graceMs) {}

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
  // The grace without --idle-exit: longer than the pauses of a recorder
  // that reopens its file for every piece (a second or two).
  static constexpr LONGLONG kDefaultGraceMs = 5000;
  // Whether a recording is quiet by the rule: no writer holds it and
  // nothing changed for graceMs (a change never known counts as long ago).
  static bool Quiet(WriterState writer, LONGLONG changedMs, LONGLONG nowMs, LONGLONG graceMs);
  // The reader waits with every byte of a file of `fileSize` bytes handed over.
  static bool HandedEverything(const TIMESHIFT_READER_STATUS& reader, LONGLONG fileSize);

 private:

  const RunEndMode m_mode;              // see the constructor
  const LONGLONG m_graceMs;             // see the constructor
  bool m_bHavePrevious = false;         // the fields below hold an earlier observation
  LONGLONG m_lastMs = 0;                // the latest observation's clock
  LONGLONG m_lastSamples = -1;          // sink samples at the observation before
  LONGLONG m_lastHanded = -1;           // bytes handed over at the observation before
  LONGLONG m_lastSize = -1;             // file size at its last change
  LONGLONG m_lastGrowthMs = -1;         // when the size changed between two observations
  LONGLONG m_atEndSinceMs = -1;         // since when every byte is handed over, -1: not
  LONGLONG m_quietSinceMs = -1;         // since when, at the end, the sinks took nothing, -1: not
  bool m_bAtEnd = false;                // see AtEnd
  bool m_bCaughtUp = false;             // see CaughtUp
};
