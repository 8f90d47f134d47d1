// CAMThread's one-slot command channel: a poster blocks until the worker has
// taken its command and replied; the worker can poll for a command while it
// works; Close joins the thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/am_thread.h"

namespace {

enum : DWORD { kWork = 1, kExit = 2 };

// A worker shaped like a pull loop: it replies to a work command before it
// works, then works until a new command is posted.
class CPollingWorker : public CAMThread {
 public:
  DWORD ThreadProc() override {
    for (;;) {
      DWORD command = GetRequest();
      Reply(command == kExit ? 0 : 100 + command);
      if (command == kExit) return 7;
      m_working = true;
      DWORD seen = 0;
      while (!CheckRequest(&seen)) {
        ++m_cycles;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      m_sawCommand = seen;
      m_working = false;
    }
  }
  std::atomic<bool> m_working{false};
  std::atomic<int> m_cycles{0};
  std::atomic<DWORD> m_sawCommand{0};
};

TEST(CAMThreadTest, CallWorkerWithoutThreadFails) {
  CPollingWorker worker;
  EXPECT_FALSE(worker.ThreadExists());
  EXPECT_EQ(worker.CallWorker(kWork), static_cast<DWORD>(E_FAIL));
}

TEST(CAMThreadTest, WorkerRepliesBeforeItWorksAndSeesTheNextCommand) {
  CPollingWorker worker;
  ASSERT_TRUE(worker.Create());
  EXPECT_TRUE(worker.ThreadExists());
  EXPECT_FALSE(worker.Create()) << "one worker at a time";

  // The reply arrives while the worker is only about to start its work.
  EXPECT_EQ(worker.CallWorker(kWork), 101u);
  while (worker.m_cycles.load() < 5) std::this_thread::yield();
  EXPECT_TRUE(worker.m_working.load());

  // A posted command ends the work loop through CheckRequest; the worker then
  // takes the same command with GetRequest and replies to it.
  EXPECT_EQ(worker.CallWorker(kWork), 101u);
  EXPECT_EQ(worker.m_sawCommand.load(), static_cast<DWORD>(kWork));

  EXPECT_EQ(worker.CallWorker(kExit), 0u);
  worker.Close();
  EXPECT_FALSE(worker.ThreadExists());
}

// A reader's worker lives from each start to each stop: the same object
// runs a new thread after Close, and its channel starts clean.
TEST(CAMThreadTest, ANewWorkerAfterCloseUsesTheSameChannel) {
  CPollingWorker worker;
  for (int lifetime = 0; lifetime < 3; ++lifetime) {
    ASSERT_TRUE(worker.Create()) << "lifetime " << lifetime;
    EXPECT_TRUE(worker.ThreadExists());
    EXPECT_EQ(worker.CallWorker(kWork), 101u);
    EXPECT_EQ(worker.CallWorker(kExit), 0u);
    worker.Close();
    EXPECT_FALSE(worker.ThreadExists());
  }
  EXPECT_EQ(worker.CallWorker(kWork), static_cast<DWORD>(E_FAIL));
}

TEST(CAMThreadTest, CheckRequestIsFalseAfterTheReply) {
  class COneShot : public CAMThread {
   public:
    DWORD ThreadProc() override {
      DWORD command = GetRequest();
      Reply(command);
      m_pendingAfterReply = CheckRequest(nullptr);
      return 0;
    }
    std::atomic<BOOL> m_pendingAfterReply{TRUE};
  } worker;
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.CallWorker(5), 5u);
  worker.Close();
  EXPECT_FALSE(worker.m_pendingAfterReply.load());
}

TEST(CAMThreadTest, ConcurrentPostersAreSerialised) {
  class CEcho : public CAMThread {
   public:
    DWORD ThreadProc() override {
      for (;;) {
        DWORD command = GetRequest();
        Reply(command * 2);
        if (command == 0) return 0;
      }
    }
  } worker;
  ASSERT_TRUE(worker.Create());
  std::vector<std::thread> posters;
  std::atomic<int> wrong{0};
  for (DWORD t = 1; t <= 4; ++t) {
    posters.emplace_back([&, t] {
      for (DWORD i = 0; i < 200; ++i) {
        DWORD value = t * 1000 + i;
        if (worker.CallWorker(value) != value * 2) ++wrong;
      }
    });
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(wrong.load(), 0);
  worker.CallWorker(0);
  worker.Close();
}

}  // namespace
