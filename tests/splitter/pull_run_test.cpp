// CPullRun without a thread: for a length and a time, what the next read is
// or how long the run waits; whole buffers while data flows, the rest of an
// input that does not grow at once, the live edge's short wait while it
// grows, reads that come back to the alignment, and jumps.
#include "splitter/pull_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr LONG kBuffer = 65536;

// One look at the input and what the run must answer.
struct Look {
  LONGLONG llLength;   // the input's length at this look
  DWORD dwNowMs;       // the time of the look
  bool bRead;          // a read (else a wait)
  LONGLONG llStart;    // the read's first byte
  LONG cb;             // its length
  bool bAligned;       // whether it may be read aligned
  DWORD dwWaitMs;      // the wait, when there is no read
};

struct RunScript {
  const char* name;
  LONGLONG llStart;
  LONG lAlign;
  std::vector<Look> looks;  // each read is done in full before the next look
};

TEST(PullRun, EachLookGivesTheReadOrTheWait) {
  const DWORD kEdge = CPullRun::kEdgeDelayMs;
  const DWORD kPoll = CPullRun::kPollMs;
  const RunScript scripts[] = {
      {"whole buffers while the data lies ahead", 0, 1,
       {{200000, 0, true, 0, kBuffer, true, 0},
        {200000, 0, true, 65536, kBuffer, true, 0},
        {200000, 1, true, 131072, kBuffer, true, 0}}},
      {"the rest of a finished input at once", 0, 1,
       {{100000, 0, true, 0, kBuffer, true, 0},
        {100000, 5, true, 65536, 100000 - 65536, true, 0},
        {100000, 5, false, 0, 0, false, kPoll}}},
      {"bytes that just came wait for the writer's next piece", 0, 1,
       {{1000, 0, true, 0, 1000, true, 0},
        {2000, 5, false, 0, 0, false, kEdge},
        {2000 + kBuffer, 10, true, 1000, kBuffer, true, 0}}},
      {"the edge delay counts from when the bytes were first seen", 0, 1,
       {{1000, 0, true, 0, 1000, true, 0},
        {2000, 10, false, 0, 0, false, kEdge},
        {3000, 30, false, 0, 0, false, kEdge - 20},
        {5000, 10 + kEdge, true, 1000, 4000, true, 0}}},
      {"a writer that paused is read at once", 0, 1,
       {{1000, 0, true, 0, 1000, true, 0},
        {2000, 10, false, 0, 0, false, kEdge},
        {2000, 20, true, 1000, 1000, true, 0}}},
      {"nothing ahead: a poll", 65536, 1,
       {{65536, 0, false, 0, 0, false, kPoll}, {65536, 100, false, 0, 0, false, kPoll}}},
      {"a length that shrank is nothing ahead", 65536, 1, {{1000, 0, false, 0, 0, false, kPoll}}},
      {"an aligned reader: the short tail unaligned, then back to the boundary", 0, 512,
       {{1000, 0, true, 0, 1000, false, 0},
        {200000, 5, true, 1000, kBuffer - 488, false, 0},
        {200000, 5, true, 66048, kBuffer, true, 0}}},
      {"a run starts on the alignment", 1000001, 512, {{2000000, 0, true, 999936, kBuffer, true, 0}}},
  };

  for (const RunScript& script : scripts) {
    SCOPED_TRACE(script.name);
    CPullRun run(script.llStart, kBuffer, script.lAlign);
    bool bFirst = true;
    for (size_t i = 0; i < script.looks.size(); ++i) {
      SCOPED_TRACE(i);
      const Look& look = script.looks[i];
      CPullRun::Read read;
      DWORD dwWait = 0;
      const bool bRead = run.Next(look.llLength, look.dwNowMs, &read, &dwWait);
      ASSERT_EQ(bRead, look.bRead);
      if (!bRead) {
        EXPECT_EQ(dwWait, look.dwWaitMs);
        continue;
      }
      EXPECT_EQ(read.llStart, look.llStart);
      EXPECT_EQ(read.cb, look.cb);
      EXPECT_EQ(read.bAligned, look.bAligned);
      EXPECT_EQ(read.bDiscontinuity, bFirst);
      bFirst = false;
      run.Done(read, read.cb);
      EXPECT_EQ(run.Position(), read.llStart + read.cb);
    }
  }
}

TEST(PullRun, AtEndOnlyWhenNothingLiesAhead) {
  CPullRun run(0, kBuffer, 1);
  CPullRun::Read read;
  DWORD dwWait = 0;
  ASSERT_TRUE(run.Next(10, 0, &read, &dwWait));
  EXPECT_FALSE(run.AtEnd());
  run.Done(read, read.cb);
  EXPECT_FALSE(run.Next(10, 0, &read, &dwWait));
  EXPECT_TRUE(run.AtEnd());
  EXPECT_FALSE(run.Next(20, 5, &read, &dwWait));
  EXPECT_FALSE(run.AtEnd()) << "new bytes wait at the edge";
}

TEST(PullRun, AShortReadContinuesWhereItStopped) {
  CPullRun run(0, kBuffer, 1);
  CPullRun::Read read;
  DWORD dwWait = 0;
  ASSERT_TRUE(run.Next(200000, 0, &read, &dwWait));
  run.Done(read, 1000);  // the input ended sooner than its length said
  EXPECT_EQ(run.Position(), 1000);
  ASSERT_TRUE(run.Next(200000, 0, &read, &dwWait));
  EXPECT_EQ(read.llStart, 1000);
  EXPECT_FALSE(read.bDiscontinuity);

  // Nothing read keeps the discontinuity for the read that delivers.
  CPullRun fresh(0, kBuffer, 1);
  ASSERT_TRUE(fresh.Next(200000, 0, &read, &dwWait));
  fresh.Done(read, 0);
  ASSERT_TRUE(fresh.Next(200000, 0, &read, &dwWait));
  EXPECT_TRUE(read.bDiscontinuity);
}

TEST(PullRun, AJumpMovesTheReadsNotTheRunStart) {
  CPullRun run(1000, kBuffer, 512);
  EXPECT_EQ(run.RunStart(), 512);
  CPullRun::Read read;
  DWORD dwWait = 0;
  ASSERT_TRUE(run.Next(10000000, 0, &read, &dwWait));
  run.Done(read, read.cb);
  run.RestartAt(5000001);
  ASSERT_TRUE(run.Next(10000000, 0, &read, &dwWait));
  EXPECT_EQ(read.llStart, 4999680);
  EXPECT_TRUE(read.bDiscontinuity);
  EXPECT_TRUE(read.bAligned);
  EXPECT_EQ(run.RunStart(), 512);
}

}  // namespace
