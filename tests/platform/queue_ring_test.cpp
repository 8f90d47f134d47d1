// CQueueRing: first in, first out across the wrap of its array and across
// its growth.
#include "platform/base/queue_ring.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Pushes and pops in a pattern that wraps the array and makes it grow while
// it is wrapped, against a std::deque doing the same.
TEST(CQueueRingTest, KeepsTheOrderAcrossWrapsAndGrowth) {
  CQueueRing<int> ring(3);
  std::deque<int> expected;
  int next = 0;
  for (int round = 0; round < 40; ++round) {
    const int pushes = round % 7 + 1;
    const int pops = round % 5 + 1;
    for (int i = 0; i < pushes; ++i) {
      ASSERT_TRUE(ring.Push(next));
      expected.push_back(next++);
    }
    ASSERT_EQ(expected.size(), ring.Size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], ring[i]) << "round " << round;
    for (int i = 0; i < pops && !expected.empty(); ++i) {
      ASSERT_EQ(expected.front(), ring.Pop());
      expected.pop_front();
    }
    ASSERT_EQ(expected.empty(), ring.Empty());
  }
  ring.Clear();
  EXPECT_TRUE(ring.Empty());
  EXPECT_EQ(0u, ring.Size());
  ASSERT_TRUE(ring.Push(7));
  EXPECT_EQ(7, ring.Pop());
}

TEST(CQueueRingTest, AnInitialSizeOfZeroStillHoldsRecords) {
  CQueueRing<int> ring(0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ring.Push(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i, ring.Pop());
  EXPECT_TRUE(ring.Empty());
}

}  // namespace
