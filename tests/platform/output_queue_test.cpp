// COutputQueue: batching, end of stream and new segments after the samples,
// flushes, a remembered downstream failure, and teardown with samples queued.
#include "platform/base/output_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/base_allocator.h"

namespace {

using namespace std::chrono_literals;

// Makes samples one by one and counts those that come back.
class CountingAllocator : public CBaseAllocator {
 public:
  CountingAllocator() : CBaseAllocator(NAME("counting"), nullptr, &m_hr) {}
  // A sample whose start time is its number, with one reference.
  IMediaSample* Make(REFERENCE_TIME number) {
    HRESULT hr = S_OK;
    // The sample is given this allocator, so its final Release ends up in ReleaseBuffer below. All
    // samples share the one byte, since the tests tell them apart by time and never look at the
    // data.
    auto* s = new CMediaSample(NAME("queued"), this, &hr, m_byte, 1);
    REFERENCE_TIME stop = number + 1;
    s->SetTime(&number, &stop);
    // This reference belongs to whoever receives the sample. The tests pass it to the queue and
    // never release it themselves.
    s->AddRef();
    made++;
    return s;
  }
  // Runs when a sample's last reference goes. The sample is deleted and not reused, so made equal
  // to released means that each one was let go exactly once.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override {
    delete static_cast<CMediaSample*>(pBuffer);
    released++;
    return S_OK;
  }
  void Free() override {}

  // Atomic, because the queue's thread may release samples while the test thread reads the counts.
  std::atomic<int> made{0};
  std::atomic<int> released{0};
  HRESULT m_hr = S_OK;
  BYTE m_byte[1] = {0};
};

// A downstream pin that records what reaches it and on which thread.
class DownstreamPin : public IPin, public IMemInputPin {
 public:
  // For a batch, numbers holds the samples' start times; for a segment, its start time; for the
  // other kinds it is empty.
  struct Event {
    std::string what;  // "batch", "eos", "begin", "end", "segment"
    std::vector<REFERENCE_TIME> numbers;
    std::thread::id thread;
  };

  // IUnknown (both interfaces); the object lives on the test's stack.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Both bases derive from IUnknown, so each answer needs a cast to one particular base.
    // IUnknown is answered through IPin, which gives the object one identity.
    if (riid == IID_IUnknown || riid == IID_IPin) {
      *ppv = static_cast<IPin*>(this);
    } else if (riid == IID_IMemInputPin && offerMemInput) {
      *ppv = static_cast<IMemInputPin*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // Fixed answers: the fixture owns the pin, so references neither keep it alive nor delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IPin: only the stream notices matter here.
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* d) override {
    *d = PINDIR_INPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override {
    Record("eos", {});
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override {
    // Recorded before a blocked Receive is released (as a flush releases it),
    // so the log shows the flush first.
    Record("begin", {});
    // Record locks this same mutex and has let go of it by now. Calling it with the lock held
    // would deadlock, as std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocked = false;
    m_changed.notify_all();
    return S_OK;
  }
  STDMETHODIMP EndFlush() override {
    Record("end", {});
    return S_OK;
  }
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME, double) override {
    Record("segment", {tStart});
    return S_OK;
  }

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  // A single sample takes the same path and is logged as a batch of one.
  STDMETHODIMP Receive(IMediaSample* s) override {
    LONG n = 0;
    return ReceiveMultiple(&s, 1, &n);
  }
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, LONG n, LONG* processed) override {
    // The start times are copied out because the log outlives the samples.
    std::vector<REFERENCE_TIME> numbers;
    for (LONG i = 0; i < n; ++i) {
      REFERENCE_TIME a = 0, b = 0;
      samples[i]->GetTime(&a, &b);
      numbers.push_back(a);
    }
    HRESULT hr;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_inReceive = true;
      m_changed.notify_all();
      // The wait gives up the mutex, so the test can see m_inReceive, send more samples and
      // unblock the pin meanwhile.
      m_changed.wait(lock, [&] { return !m_blocked; });
      m_inReceive = false;
      // Read after the wait, so the answer is the one set when the pin is let go. The lock ends
      // with this block because Record takes it again.
      hr = result;
    }
    Record("batch", numbers);
    *processed = hr == S_OK ? n : 0;
    return hr;
  }
  STDMETHODIMP ReceiveCanBlock() override { return canBlock; }

  void Block() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocked = true;
  }
  void WaitUntilInReceive() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The limit turns a queue that never delivers into a failure and not a hang. ASSERT_TRUE
    // leaves only this helper; the test itself carries on.
    ASSERT_TRUE(m_changed.wait_for(lock, 5s, [&] { return m_inReceive; }));
  }
  void SetResult(HRESULT hr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    result = hr;
  }
  // Waits until at least count events arrived; false after 5 s.
  bool WaitForEvents(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, 5s, [&] { return m_events.size() >= count; });
  }
  // Returns a copy, so tests can walk the log while the queue's thread adds to it.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  // Gives each event as a short word, with the size added to batches: 50 samples become "batch50".
  // The lock is taken inside Events(), not here, since it cannot be taken twice.
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    for (const Event& e : Events()) kinds.push_back(e.what == "batch" ? "batch" + std::to_string(e.numbers.size()) : e.what);
    return kinds;
  }

  bool offerMemInput = true;
  HRESULT canBlock = S_OK;
  HRESULT result = S_OK;

 private:
  void Record(const char* what, std::vector<REFERENCE_TIME> numbers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The thread id shows whether a call came from the queue's own thread or from the caller's.
    m_events.push_back({what, std::move(numbers), std::this_thread::get_id()});
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  bool m_blocked = false;
  bool m_inReceive = false;
};

class OutputQueueTest : public ::testing::Test {
 protected:
  // The allocator is a member and not on the heap. This extra reference keeps its count above
  // zero, so it never tries to delete itself.
  void SetUp() override { alloc.AddRef(); }

  // The framework's configuration: own thread, exact batches of 50.
  void MakeQueue(LONG batch = 50, BOOL exact = TRUE, BOOL queued = TRUE, BOOL automatic = FALSE) {
    HRESULT hr = S_OK;
    // The constructor wants the flags in a different order from this helper: automatic and queued
    // come before the batch size. On a second call the new queue is built before reset destroys
    // the old one.
    queue.reset(new COutputQueue(&pin, &hr, automatic, queued, batch, exact, 50, THREAD_PRIORITY_NORMAL, false));
    ASSERT_EQ(S_OK, hr);
  }
  // Receive takes over the sample's reference whatever it answers, so nothing is released here
  // even on failure.
  HRESULT Send(REFERENCE_TIME number) { return queue->Receive(alloc.Make(number)); }
  // Gives the queue's thread a moment to do something it should not do.
  static void Settle() { std::this_thread::sleep_for(50ms); }

  // Members are destroyed in reverse order, so the queue and its thread go before the pin and the
  // allocator they use.
  CountingAllocator alloc;
  DownstreamPin pin;
  std::unique_ptr<COutputQueue> queue;
};

TEST_F(OutputQueueTest, FortyNineSamplesWaitAndTheFiftiethSendsAllInOneBatch) {
  MakeQueue();
  ASSERT_TRUE(queue->IsQueued());
  for (int i = 0; i < 49; ++i) ASSERT_EQ(S_OK, Send(i));
  Settle();
  // With exact batches, 49 samples are one short of 50 and have to stay in the queue, neither
  // delivered nor released.
  EXPECT_TRUE(pin.Events().empty());
  EXPECT_EQ(0, alloc.released.load());
  ASSERT_EQ(S_OK, Send(49));
  ASSERT_TRUE(pin.WaitForEvents(1));
  auto events = pin.Events();
  ASSERT_EQ(1u, events.size());
  ASSERT_EQ(50u, events[0].numbers.size());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(i, events[0].numbers[static_cast<size_t>(i)]);
  EXPECT_NE(std::this_thread::get_id(), events[0].thread);
  // The pin logs the batch before the queue has released its samples. Destroying the queue waits
  // for its thread, so the count below is final.
  queue.reset();
  EXPECT_EQ(50, alloc.released.load());
}

TEST_F(OutputQueueTest, SendAnywaySendsAPartialBatch) {
  MakeQueue();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(S_OK, Send(i));
  Settle();
  EXPECT_TRUE(pin.Events().empty());
  queue->SendAnyway();
  ASSERT_TRUE(pin.WaitForEvents(1));
  // Ten samples are far from a full batch, so only SendAnyway can have sent them.
  EXPECT_EQ(std::vector<std::string>{"batch10"}, pin.Kinds());
  // Nothing left: another SendAnyway sends nothing.
  queue->SendAnyway();
  Settle();
  EXPECT_EQ(1u, pin.Events().size());
}

TEST_F(OutputQueueTest, BatchesNeverExceedTheBatchSizeAndKeepTheOrder) {
  MakeQueue();
  pin.Block();
  for (int i = 0; i < 120; ++i) ASSERT_EQ(S_OK, Send(i));
  queue->SendAnyway();
  pin.WaitUntilInReceive();
  pin.BeginFlush();  // only unblocks this fake; the queue is not flushing
  // Four events: three batches and the "begin" that the fake logs when it is unblocked.
  ASSERT_TRUE(pin.WaitForEvents(4));
  auto events = pin.Events();
  std::vector<REFERENCE_TIME> all;
  std::vector<size_t> sizes;
  for (const auto& e : events) {
    if (e.what != "batch") continue;
    sizes.push_back(e.numbers.size());
    all.insert(all.end(), e.numbers.begin(), e.numbers.end());
  }
  // 120 samples make two full batches, and SendAnyway lets the remaining 20 go.
  EXPECT_EQ((std::vector<size_t>{50, 50, 20}), sizes);
  ASSERT_EQ(120u, all.size());
  for (int i = 0; i < 120; ++i) EXPECT_EQ(i, all[static_cast<size_t>(i)]);
}

TEST_F(OutputQueueTest, WithoutExactBatchesWhateverIsQueuedGoes) {
  MakeQueue(50, FALSE);
  ASSERT_EQ(S_OK, Send(0));
  ASSERT_TRUE(pin.WaitForEvents(1));
  EXPECT_EQ(std::vector<std::string>{"batch1"}, pin.Kinds());
  // While the downstream pin is busy the queue fills; then it drains in
  // batches of at most 50.
  pin.Block();
  ASSERT_EQ(S_OK, Send(1));
  // Sample 1 now sits in the blocked call, so the 78 samples that follow have to pile up.
  pin.WaitUntilInReceive();
  for (int i = 2; i < 80; ++i) ASSERT_EQ(S_OK, Send(i));
  pin.BeginFlush();
  // Sample 0, "begin", the blocked sample 1, then 50 and 28 of the 78 that piled up: five events
  // and 80 samples.
  ASSERT_TRUE(pin.WaitForEvents(5));
  size_t total = 0;
  for (const auto& e : pin.Events()) {
    if (e.what != "batch") continue;
    EXPECT_LE(e.numbers.size(), 50u);
    total += e.numbers.size();
  }
  EXPECT_EQ(80u, total);
}

TEST_F(OutputQueueTest, EndOfStreamAndNewSegmentFollowTheQueuedSamples) {
  MakeQueue();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, Send(i));
  queue->NewSegment(1000, 2000, 1.0);
  ASSERT_EQ(S_OK, Send(3));
  queue->EOS();
  ASSERT_TRUE(pin.WaitForEvents(4));
  // The segment pushes out the three samples before it although the batch is not full, and the end
  // of stream does the same for sample 3. Each notice keeps its place among the samples.
  EXPECT_EQ((std::vector<std::string>{"batch3", "segment", "batch1", "eos"}), pin.Kinds());
  EXPECT_EQ(1000, pin.Events()[1].numbers[0]);
}

TEST_F(OutputQueueTest, FlushDropsQueuedSamplesAndPassesDownstreamOnTheCallersThread) {
  MakeQueue();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(S_OK, Send(i));
  queue->BeginFlush();
  auto events = pin.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("begin", events[0].what);
  EXPECT_EQ(std::this_thread::get_id(), events[0].thread);
  Settle();  // the thread has done its part of the flush
  // Samples and notices during the flush are refused and dropped.
  EXPECT_EQ(S_FALSE, Send(100));
  queue->EOS();
  queue->NewSegment(0, 1, 1.0);
  queue->EndFlush();
  // The 30 queued samples and the one refused during the flush.
  EXPECT_EQ(31, alloc.released.load());
  events = pin.Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("end", events[1].what);
  EXPECT_EQ(std::this_thread::get_id(), events[1].thread);
  Settle();
  EXPECT_EQ(2u, pin.Events().size());  // no end of stream, no segment
  // Delivery resumes after the flush.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(S_OK, Send(200 + i));
  ASSERT_TRUE(pin.WaitForEvents(3));
  // Events 0 and 1 are "begin" and "end", so index 2 is the first batch after the flush.
  EXPECT_EQ(200, pin.Events()[2].numbers[0]);
}

TEST_F(OutputQueueTest, EndFlushWaitsForTheThreadBlockedDownstream) {
  MakeQueue(1, FALSE);
  pin.Block();
  ASSERT_EQ(S_OK, Send(0));
  pin.WaitUntilInReceive();
  for (int i = 1; i < 5; ++i) ASSERT_EQ(S_OK, Send(i));
  queue->BeginFlush();  // the fake's BeginFlush unblocks the thread
  // Has to wait until the thread is back from the pin. Otherwise "end" could reach the pin before
  // "batch1", and the old sample would arrive after the flush.
  queue->EndFlush();
  // Everything was released: the delivered sample and the four dropped ones.
  EXPECT_EQ(5, alloc.released.load());
  auto kinds = pin.Kinds();
  ASSERT_EQ(3u, kinds.size());
  EXPECT_EQ("begin", kinds[0]);
  // Sample 0 was already inside the pin, so it is still logged after "begin". Samples 1 to 4 never
  // arrive.
  EXPECT_EQ("batch1", kinds[1]);
  EXPECT_EQ("end", kinds[2]);
}

struct FailureCase {
  const char* name;
  HRESULT downstream;
};

class OutputQueueFailureTest : public OutputQueueTest, public ::testing::WithParamInterface<FailureCase> {};

// With a queue thread the pin's answer comes too late for the Send that caused it, so later calls
// return it. S_FALSE is remembered just like an error code.
TEST_P(OutputQueueFailureTest, ADownstreamAnswerIsRememberedUntilTheEndOfAFlush) {
  MakeQueue(1, FALSE);
  pin.SetResult(GetParam().downstream);
  // Accepted into the queue with S_OK; the pin's answer is not known yet.
  ASSERT_EQ(S_OK, Send(0));
  ASSERT_TRUE(pin.WaitForEvents(1));
  // Wait until the queue has taken the answer.
  for (int i = 0; i < 10000 && queue->Receive(alloc.Make(-1)) == S_OK; ++i) std::this_thread::sleep_for(1ms);
  int deliveredBatches = static_cast<int>(pin.Events().size());
  EXPECT_EQ(GetParam().downstream, Send(1));
  queue->EOS();
  Settle();
  EXPECT_EQ(static_cast<size_t>(deliveredBatches), pin.Events().size());  // nothing more, no end of stream
  // Samples dropped or refused after the failure are released as well.
  EXPECT_EQ(alloc.made.load(), alloc.released.load());

  // A pin that works again is not enough; the remembered answer goes only with the flush below.
  pin.SetResult(S_OK);
  queue->BeginFlush();
  queue->EndFlush();
  ASSERT_EQ(S_OK, Send(2));
  queue->EOS();
  // The four new events are "begin", "end", the batch with sample 2 and "eos".
  ASSERT_TRUE(pin.WaitForEvents(static_cast<size_t>(deliveredBatches) + 4));
  auto kinds = pin.Kinds();
  EXPECT_EQ("batch1", kinds[kinds.size() - 2]);
  EXPECT_EQ("eos", kinds.back());
}

// The last argument names each case after its row, so a failed run shows which answer was used.
INSTANTIATE_TEST_SUITE_P(Answers, OutputQueueFailureTest,
                         ::testing::Values(FailureCase{"Failure", E_FAIL}, FailureCase{"SFalse", S_FALSE},
                                           FailureCase{"WrongState", VFW_E_WRONG_STATE}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(OutputQueueTest, DestroyingTheQueueReleasesWhatIsStillQueued) {
  MakeQueue();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(S_OK, Send(i));
  Settle();
  // 20 samples never fill a batch of 50. Teardown drops them and does not send them, as the loop
  // below checks.
  queue.reset();
  EXPECT_EQ(20, alloc.released.load());
  for (const auto& e : pin.Events()) EXPECT_NE("batch", e.what);
}

TEST_F(OutputQueueTest, DestroyingAnIdleQueueJoinsItsThread) {
  MakeQueue();
  Settle();
  EXPECT_TRUE(queue->IsIdle());
  ASSERT_EQ(S_OK, Send(0));
  // A sample waiting for its batch to fill counts as work, even though the thread has nothing to
  // send yet.
  EXPECT_FALSE(queue->IsIdle());
  queue.reset();
  EXPECT_EQ(1, alloc.released.load());
}

TEST_F(OutputQueueTest, DirectModeDeliversOnTheCallersThread) {
  MakeQueue(1, FALSE, FALSE);
  EXPECT_FALSE(queue->IsQueued());
  ASSERT_EQ(S_OK, Send(7));
  // No waiting is needed: without a thread the pin has been called by the time Receive returns.
  auto events = pin.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(std::this_thread::get_id(), events[0].thread);
  EXPECT_EQ(1, alloc.released.load());
  queue->EOS();
  EXPECT_EQ("eos", pin.Kinds().back());

  pin.SetResult(E_FAIL);
  // Here the caller gets the pin's answer straight from the same call, unlike in queued mode.
  EXPECT_EQ(E_FAIL, Send(8));
  EXPECT_EQ(E_FAIL, Send(9));  // remembered; not delivered
  // The batch with sample 7, "eos" and the batch with sample 8, which is logged although the pin
  // refused it. Sample 9 never got there.
  EXPECT_EQ(3u, pin.Events().size());
  queue->BeginFlush();
  queue->EndFlush();
  pin.SetResult(S_OK);
  EXPECT_EQ(S_OK, Send(10));
  EXPECT_EQ(alloc.made.load(), alloc.released.load());
}

TEST_F(OutputQueueTest, AutomaticModeAsksWhetherTheDownstreamPinCanBlock) {
  pin.canBlock = S_FALSE;
  // In automatic mode the pin's answer wins over the queued argument: TRUE is passed here and
  // direct mode results, and the second queue shows the reverse.
  MakeQueue(1, FALSE, TRUE, TRUE);
  EXPECT_FALSE(queue->IsQueued());
  pin.canBlock = S_OK;
  MakeQueue(1, FALSE, FALSE, TRUE);
  EXPECT_TRUE(queue->IsQueued());
}

TEST_F(OutputQueueTest, APinWithoutPushInputIsRefused) {
  pin.offerMemInput = false;
  HRESULT hr = S_OK;
  COutputQueue q(&pin, &hr, FALSE, TRUE, 50, TRUE);
  EXPECT_EQ(E_NOINTERFACE, hr);
  // What a caller may still do with the failed queue is harmless.
  EXPECT_EQ(E_UNEXPECTED, q.Receive(alloc.Make(0)));
  // The reference is taken even by a queue that failed to start.
  EXPECT_EQ(1, alloc.released.load());
  q.EOS();
  q.BeginFlush();
  q.EndFlush();
  // The notices and the flush were not passed on to the pin.
  EXPECT_TRUE(pin.Events().empty());
}

TEST_F(OutputQueueTest, ReceiveMultipleTakesEveryReference) {
  MakeQueue();
  std::vector<IMediaSample*> samples;
  for (int i = 0; i < 50; ++i) samples.push_back(alloc.Make(i));
  LONG processed = 0;
  ASSERT_EQ(S_OK, queue->ReceiveMultiple(samples.data(), 50, &processed));
  // Counts what the queue accepted, not what the pin has received; delivery follows on the queue's
  // thread.
  EXPECT_EQ(50, processed);
  ASSERT_TRUE(pin.WaitForEvents(1));
  EXPECT_EQ(std::vector<std::string>{"batch50"}, pin.Kinds());
}

TEST_F(OutputQueueTest, AStreamingThreadWithFlushesFromAnotherThread) {
  MakeQueue();
  std::atomic<bool> pauseRequested{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> stop{false};
  std::atomic<int> next{0};
  std::thread producer([&] {
    while (!stop) {
      // One half of a handshake: the producer reports that it has stopped and then spins until the
      // flush is over, so no Send runs while EndFlush does.
      if (pauseRequested) {
        paused = true;
        while (pauseRequested && !stop) std::this_thread::yield();
        paused = false;
        continue;
      }
      // Numbers are used up even when a flush refuses the sample, so the delivered ones have gaps
      // but must still rise.
      Send(next++);
      if (next % 7 == 0) queue->SendAnyway();
    }
  });
  for (int round = 0; round < 5; ++round) {
    std::this_thread::sleep_for(5ms);
    // A flush may begin while samples arrive; it ends only once the stream
    // is quiet, as a seek pauses the streaming thread between the two.
    queue->BeginFlush();
    // Set only after BeginFlush, so that some samples can run into the flush.
    pauseRequested = true;
    while (!paused) std::this_thread::yield();
    queue->EndFlush();
    pauseRequested = false;
  }
  stop = true;
  // Joined before the end of stream is queued, so no sample can follow it.
  producer.join();
  queue->SendAnyway();
  queue->EOS();
  // Makes sure the log is not empty, since back() in the next loop may not be called on an empty
  // list.
  ASSERT_TRUE(pin.WaitForEvents(1));
  for (int i = 0; i < 5000 && pin.Kinds().back() != "eos"; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ("eos", pin.Kinds().back());
  // Stops the queue's thread, so the counts below can no longer change.
  queue.reset();
  EXPECT_EQ(alloc.made.load(), alloc.released.load());
  // Every batch is at most 50 samples and the numbers only increase.
  REFERENCE_TIME last = -1;
  int begins = 0, ends = 0;
  for (const auto& e : pin.Events()) {
    if (e.what == "begin") ++begins;
    if (e.what == "end") ++ends;
    if (e.what != "batch") continue;
    EXPECT_LE(e.numbers.size(), 50u);
    for (REFERENCE_TIME n : e.numbers) {
      // Strictly rising numbers rule out repeated and reordered samples, while the gaps left by
      // flushes are allowed. Starting at -1 lets sample 0 pass.
      EXPECT_GT(n, last);
      last = n;
    }
  }
  // Each of the five rounds passes exactly one begin and one end to the pin.
  EXPECT_EQ(5, begins);
  EXPECT_EQ(5, ends);
}

}  // namespace
