// CSeekState: every transition, the requests it drops, the restart that
// waits for the header, the reset of a new connection, and the report a
// host takes whole while the seeking and the streaming thread move it.
#include "splitter/seek_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

SeekPlace PlaceAt(LONGLONG llPosition, REFERENCE_TIME rt) {
  SeekPlace place;
  place.llPosition = llPosition;
  place.bPlaced = true;
  place.bHasTime = true;
  place.rtPosition = rt;
  return place;
}

TEST(SeekState, ASearchThatNeedNotWaitEndsIdleAtTheFoundPosition) {
  CSeekState seek;
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_TRUE(seek.AcceptsSamples());
  ASSERT_TRUE(seek.BeginSearch(30000000));
  EXPECT_EQ(seek.State(), SEEK_SEARCHING);
  EXPECT_FALSE(seek.AcceptsSamples());
  EXPECT_EQ(seek.SeekBase(), 30000000);
  EXPECT_FALSE(seek.BeginSearch(40000000)) << "a second request while the first searches";
  EXPECT_EQ(seek.SeekBase(), 30000000);
  LONGLONG llRestart = -1;
  ASSERT_TRUE(seek.EndSearch(PlaceAt(1234, 25000000), false, &llRestart));
  EXPECT_EQ(llRestart, 1234);
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_TRUE(seek.AcceptsSamples());
  LONGLONG ll = -1;
  EXPECT_FALSE(seek.TakeRestart(true, &ll));
  EXPECT_EQ(ll, -1);
}

TEST(SeekState, ARestartWaitsForTheHeaderThenIsTakenOnce) {
  CSeekState seek;
  ASSERT_TRUE(seek.BeginSearch(80000000));
  LONGLONG llRestart = -1;
  ASSERT_TRUE(seek.EndSearch(PlaceAt(5000, 73000000), true, &llRestart));
  EXPECT_EQ(llRestart, 0) << "the reader starts at 0 for the header";
  EXPECT_EQ(seek.State(), SEEK_RESTART_PENDING);
  EXPECT_TRUE(seek.AcceptsSamples());
  EXPECT_FALSE(seek.BeginSearch(90000000)) << "a request while the restart is pending";
  LONGLONG ll = -1;
  EXPECT_FALSE(seek.TakeRestart(false, &ll));
  EXPECT_EQ(seek.State(), SEEK_RESTART_PENDING);
  ASSERT_TRUE(seek.TakeRestart(true, &ll));
  EXPECT_EQ(ll, 5000);
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_FALSE(seek.TakeRestart(true, &ll));
  EXPECT_TRUE(seek.BeginSearch(90000000));
}

TEST(SeekState, ANewConnectionForgetsThePendingRestartAndTheBase) {
  CSeekState seek;
  ASSERT_TRUE(seek.BeginSearch(80000000));
  LONGLONG llRestart = -1;
  ASSERT_TRUE(seek.EndSearch(PlaceAt(5000, 73000000), true, &llRestart));
  seek.Reset();
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_EQ(seek.SeekBase(), 0);
  LONGLONG ll = -1;
  EXPECT_FALSE(seek.TakeRestart(true, &ll));
  EXPECT_TRUE(seek.BeginSearch(10000000)) << "the next request is not dropped";
}

// A search overtaken by a new connection does not end on it: the new
// recording's reader is not moved, and its state stays its own.
TEST(SeekState, ASearchThatANewConnectionOvertookDoesNotEnd) {
  CSeekState seek;
  ASSERT_TRUE(seek.BeginSearch(80000000));
  seek.Reset();
  LONGLONG llRestart = -1;
  EXPECT_FALSE(seek.EndSearch(PlaceAt(5000, 73000000), true, &llRestart));
  EXPECT_EQ(llRestart, -1);
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  const SeekReport r = seek.Report();
  EXPECT_EQ(r.cSeeks, 0);
  EXPECT_FALSE(r.bEnded);
}

// What the report says at each step, and which seek it is about.
TEST(SeekState, TheReportFollowsEachSeekAndCountsOnlyTheSeeksBegun) {
  CSeekState seek;
  SeekReport r = seek.Report();
  EXPECT_EQ(r.cSeeks, 0);
  EXPECT_FALSE(r.bEnded);

  ASSERT_TRUE(seek.BeginSearch(80000000));
  r = seek.Report();
  EXPECT_EQ(r.state, SEEK_SEARCHING);
  EXPECT_EQ(r.cSeeks, 1);
  EXPECT_FALSE(r.bEnded);
  EXPECT_EQ(r.rtTarget, 80000000);
  LONGLONG llRestart = -1;
  ASSERT_TRUE(seek.EndSearch(PlaceAt(5000, 73000000), true, &llRestart));
  r = seek.Report();
  EXPECT_EQ(r.state, SEEK_RESTART_PENDING);
  EXPECT_TRUE(r.bEnded);
  EXPECT_EQ(r.place.llPosition, 5000);
  EXPECT_TRUE(r.place.bPlaced);
  EXPECT_EQ(r.place.rtPosition, 73000000);
  EXPECT_FALSE(seek.BeginSearch(10000000));
  EXPECT_EQ(seek.Report().cSeeks, 1) << "a dropped request is no seek";
  LONGLONG ll = -1;
  ASSERT_TRUE(seek.TakeRestart(true, &ll));
  r = seek.Report();
  EXPECT_EQ(r.state, SEEK_IDLE);
  EXPECT_TRUE(r.bEnded);
  EXPECT_EQ(r.place.llPosition, 5000);

  // The next seek forgets the last one's place while it searches, and says
  // when it found no time to place its own by.
  ASSERT_TRUE(seek.BeginSearch(20000000));
  r = seek.Report();
  EXPECT_EQ(r.cSeeks, 2);
  EXPECT_EQ(r.place.llPosition, 0);
  EXPECT_FALSE(r.place.bPlaced);
  SeekPlace none;
  none.llPosition = 65536;
  ASSERT_TRUE(seek.EndSearch(none, false, &llRestart));
  EXPECT_EQ(llRestart, 65536);
  r = seek.Report();
  EXPECT_TRUE(r.bEnded);
  EXPECT_FALSE(r.place.bPlaced);
  EXPECT_FALSE(r.place.bHasTime);
  EXPECT_EQ(r.place.llPosition, 65536);

  seek.Reset();
  r = seek.Report();
  EXPECT_EQ(r.cSeeks, 0);
  EXPECT_FALSE(r.bEnded);
  EXPECT_EQ(r.rtTarget, 0);
}

// One thread seeks over and over, each seek's values made from its number;
// another takes reports meanwhile: every report is of one seek, never a mix
// of two.
TEST(SeekState, AReportIsNeverAMixOfTwoSeeks) {
  CSeekState seek;
  constexpr LONG kSeeks = 20000;
  std::atomic<bool> bDone{false};
  std::thread seeker([&] {
    for (LONG n = 1; n <= kSeeks; ++n) {
      while (!seek.BeginSearch(REFERENCE_TIME{n} * 1000)) {
        // The reporter's thread takes pending restarts below.
        std::this_thread::yield();
      }
      LONGLONG llRestart = 0;
      EXPECT_TRUE(seek.EndSearch(PlaceAt(LONGLONG{n} * 2048, REFERENCE_TIME{n} * 999), n % 2 == 0, &llRestart));
    }
    bDone.store(true);
  });
  LONG cMixed = 0;
  LONG cEnded = 0;
  LONG latest = 0;
  while (!bDone.load()) {
    const SeekReport r = seek.Report();
    EXPECT_GE(r.cSeeks, latest) << "the count never goes back";
    latest = r.cSeeks;
    if (r.cSeeks > 0 && r.rtTarget != REFERENCE_TIME{r.cSeeks} * 1000) ++cMixed;
    if (r.bEnded) {
      ++cEnded;
      if (r.place.llPosition != LONGLONG{r.cSeeks} * 2048 || r.place.rtPosition != REFERENCE_TIME{r.cSeeks} * 999) {
        ++cMixed;
      }
    }
    LONGLONG ll = 0;
    if (seek.TakeRestart(true, &ll) && ll % 2048 != 0) ++cMixed;
  }
  seeker.join();
  EXPECT_EQ(cMixed, 0);
  EXPECT_GT(cEnded, 0);
  EXPECT_EQ(seek.Report().cSeeks, kSeeks);
}

}  // namespace
