// When a run is over: the reader's counters say it waits beyond the end,
// the sinks have taken everything, and (with --idle-exit N) nothing grew or
// was read for long enough. Each case feeds a script of observations, as
// the host makes them every few milliseconds, and says after which one the
// run must end; every observation before it must not end it.
#include <gtest/gtest.h>

#include "host/run_end_detector.h"

namespace {

constexpr LONGLONG kBuffer = CRunEndDetector::kBufferBytes;
constexpr LONGLONG kFile = 10 * kBuffer + 1000;  // ten whole buffers and a tail the reader never reads

// One observation of a script.
struct Step {
  LONGLONG ms;        // clock
  LONGLONG reads;     // aligned reads since the reset
  LONGLONG queries;   // length queries since the reset
  LONGLONG samples;   // samples all sinks have
  LONG inReceive = 0; // Receive calls running
  int busy = 0;       // another thread runnable
  LONGLONG size = kFile;
  bool ended = false;
};

struct DetectorCase {
  const char* name;
  LONGLONG idleExitMs;   // -1 follow
  bool startsAtZero;     // no seek
  std::vector<Step> steps;
  int endsAt;            // index of the step that ends the run, -1 for none
  RunEnd end;            // how
};

// A run that read all ten buffers and asked once more after the last.
Step CaughtUp(LONGLONG ms, LONGLONG samples = 500) { return {ms, 10, 12, samples}; }

const DetectorCase kCases[] = {
    {"CaughtUpOnceTwoLooksAgree",
     0, true,
     {{0, 3, 4, 100}, {2, 10, 11, 480}, CaughtUp(4), CaughtUp(6)},
     3, RUN_END_CAUGHT_UP},
    // The last buffer is read but its samples are still being parsed: the
    // reader has not asked for the length again.
    {"LastReadNotYetDelivered", 0, true, {{0, 10, 11, 480}, {2, 10, 11, 480}, {4, 10, 11, 480}}, -1, RUN_END_NONE},
    // Asked again after a read, but the reads are short of the end: it is
    // waiting for a free buffer, not for data.
    {"BlockedForABuffer", 0, true, {{0, 6, 8, 300}, {2, 6, 8, 300}, {4, 6, 8, 300}}, -1, RUN_END_NONE},
    {"SinkStillReceiving",
     0, true,
     {CaughtUp(0), {2, 10, 12, 500, 1}, {4, 10, 12, 500, 1}, CaughtUp(6), CaughtUp(8)},
     4, RUN_END_CAUGHT_UP},
    {"SamplesStillArriving", 0, true, {CaughtUp(0, 490), CaughtUp(2, 495), CaughtUp(4, 500), CaughtUp(6, 500)}, 3,
     RUN_END_CAUGHT_UP},
    // A delivery thread woken but not yet in the sink shows only as runnable.
    {"AThreadIsRunnable",
     0, true,
     {CaughtUp(0), {2, 10, 12, 500, 0, 1}, {4, 10, 12, 500, 0, 1}, CaughtUp(6), CaughtUp(8)},
     4, RUN_END_CAUGHT_UP},
    // Without thread states the counts must stay the same for a while.
    {"ThreadsUnknown",
     0, true,
     {{0, 10, 12, 500, 0, -1}, {2, 10, 12, 500, 0, -1}, {20, 10, 12, 500, 0, -1},
      {2 + CRunEndDetector::kBlindQuietMs, 10, 12, 500, 0, -1}},
     3, RUN_END_CAUGHT_UP},
    // Some thread of the process never rests: a longer quiet span will do.
    {"AThreadNeverRests",
     0, true,
     {{0, 10, 12, 500, 0, 1}, {2, 10, 12, 500, 0, 1}, {200, 10, 12, 500, 0, 1},
      {2 + CRunEndDetector::kBusyQuietMs, 10, 12, 500, 0, 1}},
     3, RUN_END_CAUGHT_UP},
    // The file grew a buffer after the reader's last look: not at the end.
    {"FileGrew",
     0, true,
     {CaughtUp(0), {2, 10, 12, 500, 0, 0, kFile + kBuffer}, {4, 10, 12, 500, 0, 0, kFile + kBuffer}},
     -1, RUN_END_NONE},
    // A file shorter than one buffer: two queries and no read is the end.
    {"ShorterThanABuffer", 0, true, {{0, 0, 1, 0, 0, 0, 5000}, {2, 0, 2, 0, 0, 0, 5000}, {4, 0, 2, 0, 0, 0, 5000}}, 2,
     RUN_END_CAUGHT_UP},
    // After a seek the start is unknown: two queries without a read.
    {"AfterSeekPolling",
     0, false,
     {{0, 4, 5, 200}, {2, 4, 6, 200}, {104, 4, 7, 200}, {106, 4, 7, 200}},
     3, RUN_END_CAUGHT_UP},
    // Right after a seek the run opens with a query of its own.
    {"AfterSeekFirstReadComing", 0, false, {{0, 0, 0, 0}, {1, 0, 2, 0}, {2, 0, 2, 0}}, -1, RUN_END_NONE},
    {"AfterSeekNothingAhead", 0, false, {{0, 0, 0, 0}, {1, 0, 2, 0}, {101, 0, 3, 0}, {103, 0, 3, 0}}, 3,
     RUN_END_CAUGHT_UP},
    // --idle-exit 1: the reader waits from step 1 on; the run ends a second
    // after the last read.
    {"IdleOneSecond",
     1000, true,
     {{0, 9, 10, 400}, {100, 10, 12, 500}, {600, 10, 17, 500}, {1099, 10, 22, 500}, {1100, 10, 22, 500}},
     4, RUN_END_IDLE},
    // A reader held back by a slow sink reads nothing for long, but it is
    // not at the end: the run goes on.
    {"IdleButHeldBack", 1000, true, {{0, 6, 8, 300, 1}, {1500, 6, 8, 300, 1}, {3000, 6, 8, 300, 1}}, -1, RUN_END_NONE},
    {"FollowNeverIdles", -1, true, {CaughtUp(0), CaughtUp(1000), CaughtUp(60000)}, -1, RUN_END_NONE},
    {"EndOfStreamEndsAnyRun", -1, false, {{0, 2, 3, 50}, {2, 2, 3, 50, 0, 0, kFile, true}}, 1, RUN_END_END_OF_STREAM},
};

class RunEndDetectorTest : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(RunEndDetectorTest, EndsExactlyWhenItShould) {
  const DetectorCase& c = GetParam();
  CRunEndDetector detector(c.idleExitMs, c.startsAtZero);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    RunObservation o;
    o.nowMs = s.ms;
    o.fileSize = s.size;
    o.counters.cAlignedReads = s.reads;
    o.counters.cLengthQueries = s.queries;
    o.counters.cbRead = s.reads * kBuffer;
    o.sinkSamples = s.samples;
    o.sinkInReceive = s.inReceive;
    o.othersBusy = s.busy;
    o.allEnded = s.ended;
    const RunEnd end = detector.Update(o);
    if (static_cast<int>(i) == c.endsAt) {
      EXPECT_EQ(end, c.end) << "step " << i;
      return;
    }
    ASSERT_EQ(end, RUN_END_NONE) << "ended early, at step " << i;
  }
  EXPECT_EQ(c.endsAt, -1) << "never ended";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RunEndDetectorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DetectorCase>& info) { return info.param.name; });

}  // namespace
