// CCritSec is recursive and exclusive; CAMEvent waits with and without a
// time-out, in manual and automatic reset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/am_event.h"
#include "platform/base/auto_lock.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes of the system time. The cast cuts off fractions, so
// 49.9 ms counts as 49.
long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(CCritSecTest, SameThreadMayTakeItAgain) {
  CCritSec lock;
  // CritCheckIn asks whether the calling thread holds the lock, not whether some thread does.
  EXPECT_FALSE(CritCheckIn(&lock));
  {
    CAutoLock outer(&lock);
    EXPECT_TRUE(CritCheckIn(&lock));
    {
      CAutoLock inner(&lock);
      EXPECT_TRUE(CritCheckIn(&lock));
    }
    EXPECT_TRUE(CritCheckIn(&lock)) << "still held by the outer scope";
  }
  EXPECT_FALSE(CritCheckIn(&lock));
  EXPECT_TRUE(CritCheckOut(&lock));
}

TEST(CCritSecTest, ExcludesOtherThreadsUntilFullyReleased) {
  CCritSec lock;
  std::atomic<bool> entered{false};
  lock.Lock();
  // Two locks by the same thread need two unlocks before another thread can enter.
  lock.Lock();
  std::thread other([&] {
    CAutoLock hold(&lock);
    EXPECT_TRUE(CritCheckIn(&lock));
    entered = true;
  });
  // Gives the other thread time to reach the lock. If it starts later than that, the check that it
  // has not entered still holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  lock.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered.load()) << "one release of two does not free the lock";
  EXPECT_TRUE(CritCheckIn(&lock)) << "the owner still holds it once";
  // Must come before join, or this thread would wait for one that is itself waiting for the lock.
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(CAMEventTest, WaitTimesOutWhenNotSignalled) {
  CAMEvent event;
  auto start = Clock::now();
  EXPECT_FALSE(event.Wait(50));
  // Five milliseconds of slack for the truncation in ElapsedMs and for coarse timers.
  EXPECT_GE(ElapsedMs(start), 45);
  EXPECT_FALSE(event.Check());
}

TEST(CAMEventTest, AutomaticResetReleasesOneWait) {
  CAMEvent event(FALSE);
  event.Set();
  // A time-out of zero only polls, so the result depends on the event's state and not on timing.
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0)) << "the first wait reset it";
}

TEST(CAMEventTest, ManualResetStaysSignalledUntilReset) {
  CAMEvent event(TRUE);
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Check());
  event.Reset();
  EXPECT_FALSE(event.Check());
}

TEST(CAMEventTest, InfiniteWaitWakesWhenAnotherThreadSets) {
  CAMEvent event;
  // The event stays set until a wait takes it, so the wake-up is not lost if Set happens before
  // the wait begins.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Set();
  });
  EXPECT_TRUE(event.Wait());
  setter.join();
}

TEST(SyncObjectsTest, SemaphoreCountsAndRefusesOverRelease) {
  HANDLE sem = CreateSemaphore(nullptr, 0, 2, nullptr);
  ASSERT_NE(sem, nullptr);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(sem, 2, &previous));
  EXPECT_EQ(previous, 0);
  // The count is at 2 of 2. A refused release must leave it unchanged, so exactly two of the waits
  // below succeed.
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, nullptr)) << "beyond the maximum";
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 10), WAIT_TIMEOUT);
  CloseHandle(sem);
}

TEST(SyncObjectsTest, WaitForAnyReportsTheFirstSignalledObject) {
  HANDLE a = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Manual reset, unlike a, so b stays signalled through every successful wait below.
  HANDLE b = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(a);
  // Both are signalled, but only a, the one reported, is reset by this wait; the next wait
  // therefore finds b.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0) << "lowest index wins";
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1) << "a was auto-reset";
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT) << "a is not signalled";
  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
