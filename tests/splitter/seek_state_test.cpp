// CSeekState without threads: every transition, the requests it drops, the
// restart that waits for the header, and the reset of a new connection.
#include "splitter/seek_state.h"

#include <gtest/gtest.h>

namespace {

TEST(SeekState, ASearchThatNeedNotWaitEndsIdleAtTheFoundPosition) {
  CSeekState seek;
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_TRUE(seek.AcceptsSamples());
  ASSERT_TRUE(seek.BeginSearch(30000000));
  EXPECT_EQ(seek.State(), SEEK_SEARCHING);
  EXPECT_FALSE(seek.AcceptsSamples());
  EXPECT_EQ(seek.SeekBase(), 30000000);
  EXPECT_FALSE(seek.BeginSearch(40000000)) << "a second request while the first searches";
  // The refused request must leave the base alone; had it been stored, this would read 40000000.
  EXPECT_EQ(seek.SeekBase(), 30000000);
  EXPECT_EQ(seek.EndSearch(1234, false), 1234);
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_TRUE(seek.AcceptsSamples());
  // A sentinel that no search here produces, so the check after the call shows that a refused take
  // leaves the output unwritten.
  LONGLONG ll = -1;
  EXPECT_FALSE(seek.TakeRestart(true, &ll));
  EXPECT_EQ(ll, -1);
}

TEST(SeekState, ARestartWaitsForTheHeaderThenIsTakenOnce) {
  CSeekState seek;
  ASSERT_TRUE(seek.BeginSearch(80000000));
  EXPECT_EQ(seek.EndSearch(5000, true), 0) << "the reader starts at 0 for the header";
  EXPECT_EQ(seek.State(), SEEK_RESTART_PENDING);
  // Samples must flow again while the restart is pending, since the header it waits for arrives in
  // them.
  EXPECT_TRUE(seek.AcceptsSamples());
  EXPECT_FALSE(seek.BeginSearch(90000000)) << "a request while the restart is pending";
  LONGLONG ll = -1;
  EXPECT_FALSE(seek.TakeRestart(false, &ll));
  EXPECT_EQ(seek.State(), SEEK_RESTART_PENDING);
  ASSERT_TRUE(seek.TakeRestart(true, &ll));
  // The 5000 given to EndSearch was kept through the refused take, although EndSearch itself
  // returned 0.
  EXPECT_EQ(ll, 5000);
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_FALSE(seek.TakeRestart(true, &ll));
  EXPECT_TRUE(seek.BeginSearch(90000000));
}

TEST(SeekState, ANewConnectionForgetsThePendingRestartAndTheBase) {
  CSeekState seek;
  ASSERT_TRUE(seek.BeginSearch(80000000));
  (void)seek.EndSearch(5000, true);
  seek.Reset();
  EXPECT_EQ(seek.State(), SEEK_IDLE);
  EXPECT_EQ(seek.SeekBase(), 0);
  LONGLONG ll = -1;
  // Passing true rules out the wait for the header as the cause, so only a forgotten restart
  // explains the refusal.
  EXPECT_FALSE(seek.TakeRestart(true, &ll));
  EXPECT_TRUE(seek.BeginSearch(10000000)) << "the next request is not dropped";
}

}  // namespace
