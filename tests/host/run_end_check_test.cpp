// When a run is over: the filter says its reader waits with every byte of
// the file handed over, the sinks have taken everything, and the recording
// is finished: no writer holds it (as a lease or the file's events tell)
// and nothing changed for the grace (5 s, or what --idle-exit says). Each case
// feeds a script of observations, as the host makes them every few
// milliseconds, and says after which one the run must end; every
// observation before it must not end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/graph/run_end_check.h"

namespace {

constexpr LONGLONG kFile = 10 * 65536 + 1000;     // a size that is no whole number of buffers
constexpr LONGLONG kSettle = CRunEndCheck::kSettleMs;

// One observation of a script.
struct Step {
  LONGLONG ms;                         // clock
  LONGLONG position;                   // reader: offset past the last byte handed over
  bool waiting = true;                 // reader: waits for the input to grow
  LONGLONG samples = 500;              // samples all sinks have received
  WriterState writer = WRITER_CLOSED;  // as the lease tells
  LONGLONG size = kFile;               // the file now
  LONG inReceive = 0;                  // Receive calls running
  bool running = true;                 // reader: a run is under way
  bool ended = false;                  // every sink had end of stream
  DeliveryState delivery = DELIVERY_UNKNOWN;  // what the filter says of its queues
  LONGLONG changed = -1;               // when the recording last changed (-1: never known)
  WriterEvidence evidence = WRITER_FROM_LEASE;  // where the writer's state came from
};

struct CheckCase {
  const char* name;
  RunEndMode mode;
  LONGLONG idleMs;
  std::vector<Step> steps;
  int endsAt;  // index of the step that ends the run, -1 for none
  RunEnd end;  // how
};

// The reader has handed over everything of a file of `size` bytes.
Step AtEnd(LONGLONG ms, WriterState writer = WRITER_CLOSED, LONGLONG samples = 500, LONGLONG size = kFile) {
  Step s{ms, size};
  s.writer = writer;
  s.samples = samples;
  s.size = size;
  return s;
}

// At the end, the recording last changed at `changed`, its writer as seen
// from `evidence`; the filter's queues have delivered everything.
Step Resting(LONGLONG ms, LONGLONG changed, WriterState writer = WRITER_CLOSED,
             WriterEvidence evidence = WRITER_FROM_LEASE) {
  Step s = AtEnd(ms, writer);
  s.changed = changed;
  s.evidence = evidence;
  s.delivery = DELIVERY_IDLE;
  return s;
}

constexpr LONGLONG kGrace = CRunEndCheck::kDefaultGraceMs;

// At the end with the filter's queues in that state.
Step Delivering(LONGLONG ms, DeliveryState delivery, LONG inReceive = 0) {
  Step s = AtEnd(ms);
  s.delivery = delivery;
  s.inReceive = inReceive;
  return s;
}

const CheckCase kCases[] = {
    // The filter says when its queues have delivered everything: the run
    // ends at once, without a quiet span...
    {"FinishedAtOnceOnceTheQueuesAreIdle",
     RUN_END_MODE_AUTO, 0,
     {{0, 5 * 65536, false, 200}, Delivering(2, DELIVERY_BUSY), Delivering(3, DELIVERY_IDLE)},
     2, RUN_END_FINISHED},
    // ... not while a queue still delivers, however quiet the sinks seem ...
    {"NeverWhileAQueueDelivers",
     RUN_END_MODE_FINISHED, 0,
     {Delivering(0, DELIVERY_BUSY), Delivering(kSettle, DELIVERY_BUSY), Delivering(10 * kSettle, DELIVERY_BUSY)},
     -1, RUN_END_NONE},
    // ... nor while a sink is still inside Receive.
    {"IdleQueuesWaitForTheSinksReceive",
     RUN_END_MODE_FINISHED, 0,
     {Delivering(0, DELIVERY_IDLE, 1), Delivering(1, DELIVERY_IDLE, 1), Delivering(2, DELIVERY_IDLE)},
     2, RUN_END_CAUGHT_UP},
    {"FinishedOnceTheSinksSettle",
     RUN_END_MODE_AUTO, 0,
     {{0, 5 * 65536, false, 200}, AtEnd(2), AtEnd(4), AtEnd(2 + kSettle - 1), AtEnd(2 + kSettle)},
     4, RUN_END_FINISHED},
    // A recorder that pauses keeps its file open: however long the pause,
    // the run goes on; once it closes the file, the run ends.
    {"AWriterThatPausesKeepsTheRunGoing",
     RUN_END_MODE_AUTO, 0,
     {AtEnd(0, WRITER_OPEN), AtEnd(100, WRITER_OPEN), AtEnd(5000, WRITER_OPEN), AtEnd(60000, WRITER_OPEN),
      AtEnd(60002, WRITER_CLOSED)},
     4, RUN_END_FINISHED},
    // The reader's position is that of the length it last saw; the file has
    // grown since: more is coming.
    {"TheFileGrewSinceTheReaderLooked",
     RUN_END_MODE_AUTO, 0,
     {AtEnd(0), {2, kFile, true, 500, WRITER_CLOSED, kFile + 65536}, {40, kFile, true, 500, WRITER_CLOSED, kFile + 65536}},
     -1, RUN_END_NONE},
    // Reading, not waiting: the last buffer is still being parsed.
    {"StillReading", RUN_END_MODE_FINISHED, 0, {{0, kFile, false}, {40, kFile, false}, {80, kFile, false}}, -1, RUN_END_NONE},
    {"NotRunning",
     RUN_END_MODE_FINISHED, 0,
     {{0, kFile, true, 500, WRITER_CLOSED, kFile, 0, false}, {40, kFile, true, 500, WRITER_CLOSED, kFile, 0, false}},
     -1, RUN_END_NONE},
    // The reader hands over every byte: a single one left is not the end.
    {"OneByteLeft",
     RUN_END_MODE_FINISHED, 0,
     {{0, kFile - 1}, {kSettle - 1, kFile - 1}, {kSettle, kFile - 1}},
     -1, RUN_END_NONE},
    {"AWholeBufferLeft", RUN_END_MODE_FINISHED, 0, {{0, kFile - 65536}, {100, kFile - 65536}}, -1, RUN_END_NONE},
    // Samples still arriving, or a Receive call still running, start the
    // quiet span anew.
    {"SamplesStillArriving",
     RUN_END_MODE_FINISHED, 0,
     {AtEnd(0, WRITER_CLOSED, 490), AtEnd(20, WRITER_CLOSED, 495), AtEnd(40, WRITER_CLOSED, 500),
      AtEnd(40 + kSettle - 1, WRITER_CLOSED, 500), AtEnd(40 + kSettle, WRITER_CLOSED, 500)},
     4, RUN_END_CAUGHT_UP},
    {"ASinkStillReceiving",
     RUN_END_MODE_FINISHED, 0,
     {AtEnd(0), {20, kFile, true, 500, WRITER_CLOSED, kFile, 1}, {40, kFile, true, 500, WRITER_CLOSED, kFile, 1},
      AtEnd(41), AtEnd(41 + kSettle)},
     4, RUN_END_CAUGHT_UP},
    // More bytes handed over (the tail of the file, after a short wait) and
    // the quiet span starts again.
    {"MoreHandedOver",
     RUN_END_MODE_FINISHED, 0,
     {{0, kFile - 1000}, {20, kFile - 1000}, {21, kFile}, {21 + kSettle - 1, kFile}, {21 + kSettle, kFile}},
     4, RUN_END_CAUGHT_UP},
    // A writer that reopens the file for every piece: between two pieces
    // no writer holds it, and the grace from its last close keeps the run
    // going; a new piece starts the grace anew.
    {"AReopeningWriterIsWaitedOutByTheGrace",
     RUN_END_MODE_AUTO, kGrace,
     {Resting(1000, 1000), Resting(1500, 1000), Resting(1000 + kGrace - 1, 1000), Resting(1000 + kGrace, 1000)},
     3, RUN_END_FINISHED},
    {"AChangeInTheGraceStartsItAnew",
     RUN_END_MODE_AUTO, kGrace,
     {Resting(0, 0), Resting(kGrace - 1, 0), Resting(kGrace, kGrace - 1), Resting(2 * kGrace - 2, kGrace - 1),
      Resting(2 * kGrace - 1, kGrace - 1)},
     4, RUN_END_FINISHED},
    // Growth the check sees itself counts as a change too.
    {"GrowthSeenByTheCheckIsAChange",
     RUN_END_MODE_AUTO, 1000,
     {{0, kFile - 65536, false, 400, WRITER_CLOSED, kFile - 65536}, AtEnd(100), AtEnd(1099), AtEnd(1100)},
     3, RUN_END_FINISHED},
    // A recording whose last change lies longer than the grace back (its
    // modification time, at the first look) ends at once: with the first
    // look taken for the writer, once the reader got to the end.
    {"ARecordingFinishedLongAgoEndsAtOnce",
     RUN_END_MODE_AUTO, kGrace,
     {{0, kFile - 1000}, Resting(1, -3 * kGrace + 5), Resting(2, -3 * kGrace + 5)},
     2, RUN_END_FINISHED},
    // Where the events say a writer holds the file (a modification and no
    // close after it: a recorder of another user), a pause of any length
    // keeps the run going; its close, then the grace, ends it.
    {"AWriterTheEventsSeeIsFollowedThroughAnyPause",
     RUN_END_MODE_AUTO, kGrace,
     {Resting(0, 0, WRITER_OPEN, WRITER_FROM_EVENTS), Resting(60000, 0, WRITER_OPEN, WRITER_FROM_EVENTS),
      Resting(60001, 60001, WRITER_CLOSED, WRITER_FROM_EVENTS),
      Resting(60001 + kGrace - 1, 60001, WRITER_CLOSED, WRITER_FROM_EVENTS),
      Resting(60001 + kGrace, 60001, WRITER_CLOSED, WRITER_FROM_EVENTS)},
     4, RUN_END_FINISHED},
    // No writer can be observed: the grace alone ends the run, which says
    // it guessed.
    {"WithoutAWriterToObserveTheGraceDecides",
     RUN_END_MODE_AUTO, kGrace,
     {Resting(0, 0, WRITER_UNKNOWN, WRITER_FROM_NOTHING), Resting(kGrace - 1, 0, WRITER_UNKNOWN, WRITER_FROM_NOTHING),
      Resting(kGrace, 0, WRITER_UNKNOWN, WRITER_FROM_NOTHING)},
     2, RUN_END_QUIET},
    // The observation that gets to the end was not taken with the writer
    // asked for: whatever it says of the writer, only the next one can end
    // the run.
    {"OnlyALookTakenForTheWriterEndsTheRun",
     RUN_END_MODE_AUTO, kGrace,
     {{0, kFile - 1000}, Resting(1, -1, WRITER_UNKNOWN, WRITER_FROM_NOTHING), Resting(2, -1)},
     2, RUN_END_FINISHED},
    {"IdleExitSetsTheGrace",
     RUN_END_MODE_AUTO, 1000,
     {{0, kFile - 65536, false, 400, WRITER_UNKNOWN, kFile - 65536}, AtEnd(100, WRITER_UNKNOWN),
      AtEnd(1099, WRITER_UNKNOWN), AtEnd(1100, WRITER_UNKNOWN)},
     3, RUN_END_QUIET},
    {"FollowNeverEndsByItself", RUN_END_MODE_FOLLOW, 0, {AtEnd(0), AtEnd(1000), AtEnd(600000)}, -1, RUN_END_NONE},
    {"EndOfStreamEndsAnyRun",
     RUN_END_MODE_FOLLOW, 0,
     {{0, 3 * 65536, false, 50}, {2, 3 * 65536, false, 50, WRITER_OPEN, kFile, 0, true, true}},
     1, RUN_END_END_OF_STREAM},
};

class RunEndCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RunEndCheckTest, EndsExactlyWhenItShould) {
  const CheckCase& c = GetParam();
  CRunEndCheck check(c.mode, c.idleMs);
  LONGLONG handed = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    RunObservation o;
    o.nowMs = s.ms;
    o.writer = s.writer;
    o.evidence = s.writer == WRITER_UNKNOWN ? WRITER_FROM_NOTHING : s.evidence;
    o.changedMs = s.changed;
    o.fileSize = s.size;
    o.reader.bRunning = s.running;
    o.reader.bWaiting = s.waiting;
    o.reader.llPosition = s.position;
    o.reader.llLength = s.position;
    // Bytes handed over grow with the position, as the filter counts them.
    handed = std::max(handed, s.position);
    o.reader.llHanded = handed;
    o.sinkSamples = s.samples;
    o.sinkInReceive = s.inReceive;
    o.delivery = s.delivery;
    o.allEnded = s.ended;
    const RunEnd end = check.Update(o);
    if (static_cast<int>(i) == c.endsAt) {
      EXPECT_EQ(end, c.end) << "step " << i;
      return;
    }
    ASSERT_EQ(end, RUN_END_NONE) << "ended early, at step " << i;
  }
  EXPECT_EQ(c.endsAt, -1) << "never ended";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RunEndCheckTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// The writer's state costs a lease: the check asks for it only once the
// reader has handed everything over, and says how long it has been there.
TEST(RunEndCheck, AsksForTheWriterOnlyAtTheEnd) {
  CRunEndCheck check(RUN_END_MODE_AUTO);
  RunObservation o;
  o.fileSize = kFile;
  o.reader.bRunning = TRUE;
  o.reader.llPosition = 65536;
  check.Update(o);
  EXPECT_FALSE(check.WantsWriter());
  EXPECT_EQ(check.MsSinceAtEnd(), -1);
  o.nowMs = 10;
  o.reader.bWaiting = TRUE;
  o.reader.llPosition = o.reader.llHanded = kFile;
  check.Update(o);
  EXPECT_TRUE(check.WantsWriter());
  o.nowMs = 25;
  o.writer = WRITER_OPEN;
  check.Update(o);
  EXPECT_EQ(check.MsSinceAtEnd(), 15);
  EXPECT_FALSE(CRunEndCheck(RUN_END_MODE_FINISHED).WantsWriter());
}

}  // namespace
