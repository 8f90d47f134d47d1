// CSequentialAllocator: buffers in address order and the wait for the next
// one, the pending run across buffers, releases by buffer number, the wrap
// of the tail to the start of the block (and the tail that cannot wrap),
// SampleAt, commit rules, and a producer against a releaser on another thread.
#include "splitter/sequential_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/auto_lock.h"
#include "tests/splitter/memory_async_reader_support.h"

namespace {

using qor_test::CMemoryAsyncReader;

// Exposes the free list and the waiters, which tests wait on.
class TestAllocator : public CSequentialAllocator {
 public:
  explicit TestAllocator(HRESULT* phr) : CSequentialAllocator(nullptr, phr) {}
  LONG Waiting() {
    CAutoLock lock(this);
    return m_lWaiting;
  }
  LONG FreeCount() {
    CAutoLock lock(this);
    return m_lFree.GetCount();
  }
  bool IsFree(IMediaSample* pSample) {
    CAutoLock lock(this);
    for (CMediaSample* p = m_lFree.Head(); p; p = CSampleList::Next(p)) {
      if (p == pSample) return true;
    }
    return false;
  }
};

// Polls a state another thread brings about.
template <typename Pred>
void WaitUntil(Pred pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One allocator, committed with count buffers of size bytes. Buffers are
// filled with a pattern that tells each byte's offset in the stream of
// delivered data, so that a test can check that the pending run holds
// exactly the bytes not yet consumed, wherever the wrap put them.
class SequentialAllocatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_pAlloc == nullptr) return;
    EXPECT_EQ(S_OK, m_pAlloc->ConsumeAll());
    m_pAlloc->Decommit();
    m_pAlloc->Release();
  }

  void Make(LONG count, LONG size) {
    HRESULT hr = S_OK;
    m_pAlloc = new TestAllocator(&hr);
    m_pAlloc->AddRef();
    ASSERT_EQ(S_OK, hr);
    ALLOCATOR_PROPERTIES request{count, size, 1, 0}, actual{};
    ASSERT_EQ(S_OK, m_pAlloc->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, m_pAlloc->Commit());
    m_lSize = size;
    m_lCount = count;
    LONG cb = -1;
    m_pBase = m_pAlloc->GetPending(&cb);  // right after the commit: the start of the block
    ASSERT_EQ(0, cb);
    ASSERT_NE(nullptr, m_pBase);
  }

  BYTE* Start(LONG n) const { return m_pBase + n * m_lSize; }
  IMediaSample* Buffer(LONG n) const { return m_pAlloc->SampleAt(Start(n)); }
  LONG Number(IMediaSample* pSample) const {
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    return static_cast<LONG>((p - m_pBase) / m_lSize);
  }
  // Runs a call that must not wait for a buffer: nobody else would free
  // one, so a waiting allocator fails the test (and a decommit ends the
  // wait) instead of hanging it.
  template <typename Call>
  HRESULT WithoutWaiting(Call call) {
    std::atomic<bool> bDone{false};
    HRESULT hr = E_FAIL;
    std::thread caller([&] {
      hr = call();
      bDone = true;
    });
    WaitUntil([&] { return bDone.load() || m_pAlloc->Waiting() > 0; });
    if (!bDone.load()) {
      ADD_FAILURE() << "the allocator waits for a buffer";
      m_pAlloc->Decommit();
    }
    caller.join();
    return hr;
  }
  IMediaSample* Get() {
    IMediaSample* pSample = nullptr;
    EXPECT_EQ(S_OK, WithoutWaiting([&] { return m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0); }));
    return pSample;
  }
  HRESULT Consume(LONG cb) {
    return WithoutWaiting([&] { return m_pAlloc->Consume(cb); });
  }
  // GetBuffer on the calling thread, for tests where another thread frees.
  IMediaSample* GetWaiting() {
    IMediaSample* pSample = nullptr;
    EXPECT_EQ(S_OK, m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
    return pSample;
  }

  // What the pull reader and the filter do with one buffer: get it, fill it
  // with the next bytes of the stream (all it has room for, or at most cbMax
  // when given: a short read), append it, drop the reader's reference.
  // Returns the buffer number.
  LONG Feed(LONG cbMax = 0) {
    LONG cbPending = 0;
    BYTE* pRun = m_pAlloc->GetPending(&cbPending);
    IMediaSample* pSample = Get();
    if (pSample == nullptr) return -1;
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    // The data of a new buffer continues the pending run without a gap.
    if (cbPending > 0) {
      EXPECT_EQ(pRun + cbPending, p);
    }
    const LONG cb = cbMax > 0 ? std::min(cbMax, pSample->GetSize()) : pSample->GetSize();
    for (LONG i = 0; i < cb; ++i) p[i] = CMemoryAsyncReader::PatternByte(m_llDelivered + i);
    pSample->SetActualDataLength(cb);
    EXPECT_EQ(S_OK, m_pAlloc->AddSample(pSample));
    pSample->Release();
    m_llDelivered += cb;
    return static_cast<LONG>((p - m_pBase) / m_lSize);
  }

  LONG Pending() const {
    LONG cb = 0;
    (void)m_pAlloc->GetPending(&cb);
    return cb;
  }
  LONG ReadOffset() const {
    LONG cb = 0;
    return static_cast<LONG>(m_pAlloc->GetPending(&cb) - m_pBase);
  }
  // The pending run holds the last delivered bytes that were not consumed.
  bool RunIsIntact() const {
    LONG cb = 0;
    const BYTE* p = m_pAlloc->GetPending(&cb);
    for (LONG i = 0; i < cb; ++i) {
      if (p[i] != CMemoryAsyncReader::PatternByte(m_llDelivered - cb + i)) return false;
    }
    return true;
  }
  // Buffers not on the free list.
  std::set<LONG> Held() {
    std::set<LONG> held;
    for (LONG n = 0; n < m_lCount; ++n) {
      if (!m_pAlloc->IsFree(Buffer(n))) held.insert(n);
    }
    return held;
  }

  TestAllocator* m_pAlloc = nullptr;  // the allocator under test; one reference
  BYTE* m_pBase = nullptr;            // start of the block
  LONG m_lSize = 0;                   // buffer size
  LONG m_lCount = 0;                  // buffer count
  LONGLONG m_llDelivered = 0;         // stream bytes delivered so far
};

TEST_F(SequentialAllocatorTest, BuffersGoOutInAddressOrderAndTheNextOneIsWaitedFor) {
  Make(4, 16);
  IMediaSample* s[4];
  for (LONG n = 0; n < 4; ++n) {
    s[n] = Get();
    EXPECT_EQ(n, Number(s[n]));
  }
  s[1]->Release();
  std::atomic<IMediaSample*> fifth{nullptr};
  std::thread waiter([&] { fifth = GetWaiting(); });
  WaitUntil([&] { return m_pAlloc->Waiting() == 1 || fifth.load() != nullptr; });
  BOOL bWaiting = FALSE;
  LONG cWaits = 0;
  m_pAlloc->GetWaitStatus(&bWaiting, &cWaits);
  EXPECT_TRUE(bWaiting);
  EXPECT_EQ(1, cWaits);
  // Buffers 1 to 3 come free; each wakes the waiter, which is not after them.
  s[2]->Release();
  s[3]->Release();
  WaitUntil([&] {
    return (m_pAlloc->Waiting() == 1 && m_pAlloc->FreeCount() == 3) || fifth.load() != nullptr;
  });
  EXPECT_EQ(nullptr, fifth.load());
  s[0]->Release();
  waiter.join();
  ASSERT_NE(nullptr, fifth.load());
  EXPECT_EQ(0, Number(fifth.load()));
  // One wait, however often the waiter woke to look again.
  m_pAlloc->GetWaitStatus(&bWaiting, &cWaits);
  EXPECT_FALSE(bWaiting);
  EXPECT_EQ(1, cWaits);
  fifth.load()->Release();
  IMediaSample* sixth = Get();
  EXPECT_EQ(1, Number(sixth));
  sixth->Release();
}

// A script of operations on 4 buffers of 16 bytes, each followed by what the
// run and the buffers look like.
enum class Op { kFeed, kConsume, kConsumeAll, kHold, kUnhold };
struct Step {
  Op op;
  LONG n;                 // bytes to consume, or the buffer to hold/unhold
  HRESULT hr;             // result of Consume/ConsumeAll
  LONG pending;           // pending count after the step
  LONG offset;            // read position after the step, from the block start
  std::set<LONG> held;    // buffers not free after the step
};
struct Script {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(SequentialAllocatorTest, PendingRunConsumeAndWrapScripts) {
  const Op F = Op::kFeed, C = Op::kConsume, A = Op::kConsumeAll, H = Op::kHold, U = Op::kUnhold;
  const HRESULT kOverflow = VFW_E_BUFFER_OVERFLOW;
  const Script scripts[] = {
      {"two buffers consumed over the boundary",
       {{F, 0, S_OK, 16, 0, {0}},
        {F, 0, S_OK, 32, 0, {0, 1}},
        {C, 26, S_OK, 6, 26, {1}},
        {C, 6, S_OK, 0, 32, {}}}},
      {"ConsumeAll from the middle of a buffer releases it",
       {{F, 0, S_OK, 16, 0, {0}},
        {F, 0, S_OK, 32, 0, {0, 1}},
        {C, 26, S_OK, 6, 26, {1}},
        {C, 3, S_OK, 3, 29, {1}},
        {A, 0, S_OK, 0, 32, {}},
        {F, 0, S_OK, 16, 32, {2}}}},
      {"nothing pending exactly at the end of the block",
       {{F, 0, S_OK, 16, 0, {0}},
        {C, 16, S_OK, 0, 16, {}},
        {F, 0, S_OK, 16, 16, {1}},
        {F, 0, S_OK, 32, 16, {1, 2}},
        {F, 0, S_OK, 48, 16, {1, 2, 3}},
        {C, 48, S_OK, 0, 0, {}},
        {F, 0, S_OK, 16, 0, {0}}}},
      {"a two-byte tail wraps and the next buffer follows it",
       {{F, 0, S_OK, 16, 0, {0}}, {F, 0, S_OK, 32, 0, {0, 1}}, {C, 32, S_OK, 0, 32, {}},
        {F, 0, S_OK, 16, 32, {2}}, {F, 0, S_OK, 32, 32, {2, 3}},
        {C, 30, S_OK, 2, 14, {0}},
        {A, 0, S_OK, 0, 16, {}},
        {F, 0, S_OK, 16, 16, {1}}}},
      {"a tail wraps behind an empty front",
       {{F, 0, S_OK, 16, 0, {0}}, {C, 16, S_OK, 0, 16, {}}, {F, 0, S_OK, 16, 16, {1}},
        {C, 16, S_OK, 0, 32, {}}, {F, 0, S_OK, 16, 32, {2}}, {F, 0, S_OK, 32, 32, {2, 3}},
        // 20 bytes from 44 need two buffers; 0 and 1 are free.
        {C, 12, S_OK, 20, 12, {0, 1}},
        {F, 0, S_OK, 36, 12, {0, 1, 2}},
        {C, 3, S_OK, 33, 15, {0, 1, 2}},
        {C, 1, S_OK, 32, 16, {1, 2}}}},
      {"a tail that needs the buffers it lies in fails at once and stays",
       {{F, 0, S_OK, 16, 0, {0}}, {F, 0, S_OK, 32, 0, {0, 1}}, {F, 0, S_OK, 48, 0, {0, 1, 2}},
        {F, 0, S_OK, 64, 0, {0, 1, 2, 3}},
        {C, 0, kOverflow, 64, 0, {0, 1, 2, 3}},
        {C, 24, kOverflow, 40, 24, {1, 2, 3}},  // three buffers needed, one in front
        // Once it fits in front of itself, the tail wraps.
        {C, 16, S_OK, 24, 8, {0, 1}},
        {F, 0, S_OK, 40, 8, {0, 1, 2}}}},
      {"a tail that cannot wrap is dropped by ConsumeAll",
       {{F, 0, S_OK, 16, 0, {0}}, {F, 0, S_OK, 32, 0, {0, 1}}, {F, 0, S_OK, 48, 0, {0, 1, 2}},
        {F, 0, S_OK, 64, 0, {0, 1, 2, 3}},
        {C, 0, kOverflow, 64, 0, {0, 1, 2, 3}},
        {A, 0, S_OK, 0, 0, {}},
        {F, 0, S_OK, 16, 0, {0}}}},
      {"a buffer held by an output sample outlives its consumption",
       {{F, 0, S_OK, 16, 0, {0}}, {H, 0, S_OK, 16, 0, {0}}, {C, 16, S_OK, 0, 16, {0}},
        {U, 0, S_OK, 0, 16, {}}}},
      {"bad counts change nothing",
       {{C, 0, S_OK, 0, 0, {}}, {A, 0, S_OK, 0, 0, {}}, {F, 0, S_OK, 16, 0, {0}},
        {C, -1, E_INVALIDARG, 16, 0, {0}}, {C, 17, E_INVALIDARG, 16, 0, {0}}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    Make(4, 16);
    std::vector<IMediaSample*> holds;
    for (size_t i = 0; i < script.steps.size(); ++i) {
      const Step& step = script.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      switch (step.op) {
        case Op::kFeed:
          Feed();
          break;
        case Op::kConsume:
          EXPECT_EQ(step.hr, Consume(step.n));
          break;
        case Op::kConsumeAll:
          EXPECT_EQ(step.hr, m_pAlloc->ConsumeAll());
          break;
        case Op::kHold:
          Buffer(step.n)->AddRef();
          break;
        case Op::kUnhold:
          Buffer(step.n)->Release();
          break;
      }
      EXPECT_EQ(step.pending, Pending());
      EXPECT_EQ(step.offset, ReadOffset());
      EXPECT_EQ(step.held, Held());
      EXPECT_TRUE(RunIsIntact());
    }
    TearDown();
    m_pAlloc = nullptr;
    m_llDelivered = 0;
  }
}

// 16 buffers of 65,536 bytes, with a tail of the given length left at the end
// of the block by the last Consume.
struct WrapCase {
  LONG tail;       // bytes pending when the run reaches the end of the block
  LONG buffers;    // buffers the tail is moved into: 0 to buffers - 1
};

TEST_F(SequentialAllocatorTest, TheTailMovesToTheFrontEndingWhereTheNextBufferBegins) {
  const LONG kSize = 65536;
  const WrapCase cases[] = {{1000, 1}, {70000, 2}, {kSize, 1}, {2 * kSize, 2}};
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tail " << c.tail);
    Make(16, kSize);
    for (LONG n = 0; n < 16; ++n) {
      ASSERT_EQ(n, Feed());
      const LONG keep = std::min(Pending(), std::max<LONG>(0, c.tail - (15 - n) * kSize));
      ASSERT_EQ(S_OK, Consume(Pending() - keep));
    }
    const LONG target = c.buffers * kSize - c.tail;
    EXPECT_EQ(c.tail, Pending());
    EXPECT_EQ(target, ReadOffset());
    EXPECT_TRUE(RunIsIntact());
    std::set<LONG> front;
    for (LONG n = 0; n < c.buffers; ++n) front.insert(n);
    EXPECT_EQ(front, Held());  // the buffers that held the tail are back

    // The next buffer handed out is the one after the copy, its data right
    // behind the tail (Feed checks that).
    EXPECT_EQ(c.buffers, Feed());
    EXPECT_TRUE(RunIsIntact());
    // A front buffer is released only once the read position passes it.
    ASSERT_EQ(S_OK, Consume(c.tail - 1));
    EXPECT_EQ(c.buffers * kSize - 1, ReadOffset());
    EXPECT_EQ((std::set<LONG>{c.buffers - 1, c.buffers}), Held());
    ASSERT_EQ(S_OK, Consume(1));
    EXPECT_EQ((std::set<LONG>{c.buffers}), Held());
    EXPECT_TRUE(RunIsIntact());

    TearDown();
    m_pAlloc = nullptr;
    m_llDelivered = 0;
  }
}

// A wrap whose front buffer is still held downstream waits for it; the wait
// ends with the release, or fails with a decommit, which gives back what the
// wrap had taken and keeps the tail where it was.
TEST_F(SequentialAllocatorTest, AWrapWaitsForAHeldFrontBuffer) {
  for (bool bDecommit : {false, true}) {
    SCOPED_TRACE(bDecommit ? "ended by decommit" : "ended by release");
    Make(4, 16);
    Feed();
    ASSERT_EQ(S_OK, Consume(16));
    Feed();
    IMediaSample* pHeld = Buffer(1);
    pHeld->AddRef();  // an output sample made from buffer 1
    ASSERT_EQ(S_OK, Consume(16));
    Feed();
    ASSERT_EQ(S_OK, Consume(12));
    Feed();  // 20 bytes pending from 44: buffers 0 and 1 needed
    const HRESULT kRunning = HRESULT(0x8000000A);  // E_PENDING: not returned yet
    std::atomic<HRESULT> result{kRunning};
    std::thread streaming([&] { result = m_pAlloc->Consume(0); });
    WaitUntil([&] { return m_pAlloc->Waiting() == 1; });
    EXPECT_EQ(kRunning, result.load());
    EXPECT_FALSE(m_pAlloc->IsFree(Buffer(0)));  // taken for the wrap
    if (bDecommit) {
      ASSERT_EQ(S_OK, m_pAlloc->Decommit());
      streaming.join();
      EXPECT_EQ(VFW_E_NOT_COMMITTED, result.load());
      EXPECT_EQ(20, Pending());
      EXPECT_EQ(44, ReadOffset());
      EXPECT_EQ((std::set<LONG>{1, 2, 3}), Held());
      EXPECT_TRUE(RunIsIntact());
      pHeld->Release();
      EXPECT_EQ(S_OK, m_pAlloc->ConsumeAll());
      EXPECT_EQ((std::set<LONG>{}), Held());
    } else {
      pHeld->Release();
      streaming.join();
      EXPECT_EQ(S_OK, result.load());
      EXPECT_EQ(20, Pending());
      EXPECT_EQ(12, ReadOffset());
      EXPECT_EQ((std::set<LONG>{0, 1}), Held());
      EXPECT_TRUE(RunIsIntact());
    }
    TearDown();
    m_pAlloc = nullptr;
    m_llDelivered = 0;
  }
}

TEST_F(SequentialAllocatorTest, AddSampleTakesOnlyWhatContinuesTheRun) {
  Make(4, 16);
  IMediaSample* s0 = Get();
  s0->SetActualDataLength(0);
  EXPECT_EQ(S_FALSE, m_pAlloc->AddSample(s0));  // no data: ignored, not referenced
  s0->Release();
  EXPECT_EQ(0, Pending());
  EXPECT_EQ((std::set<LONG>{}), Held());

  Feed();  // buffer 1
  IMediaSample* s2 = Get();
  IMediaSample* s3 = Get();
  // Buffer 3 does not follow buffer 1.
  EXPECT_EQ(E_INVALIDARG, m_pAlloc->AddSample(s3));
  EXPECT_EQ(16, Pending());
  EXPECT_EQ(S_OK, m_pAlloc->AddSample(s2));
  EXPECT_EQ(S_OK, m_pAlloc->AddSample(s3));
  EXPECT_EQ(48, Pending());
  s2->Release();
  s3->Release();
  EXPECT_EQ((std::set<LONG>{1, 2, 3}), Held());
  ASSERT_EQ(S_OK, m_pAlloc->ConsumeAll());

  // After a short buffer the next GetBuffer hands out the rest of it.
  IMediaSample* sShort = Get();  // buffer 0
  sShort->SetActualDataLength(10);
  EXPECT_EQ(S_OK, m_pAlloc->AddSample(sShort));
  sShort->Release();
  IMediaSample* sRest = Get();
  BYTE* pRest = nullptr;
  sRest->GetPointer(&pRest);
  EXPECT_EQ(Start(0) + 10, pRest);
  EXPECT_EQ(6, sRest->GetSize());
  // While the rest is out the next buffer is handed out; it would leave a
  // gap in the run.
  IMediaSample* sAfter = Get();
  EXPECT_EQ(1, Number(sAfter));
  EXPECT_EQ(E_INVALIDARG, m_pAlloc->AddSample(sAfter));
  EXPECT_EQ(10, Pending());

  // A sample of another allocator.
  HRESULT hr = S_OK;
  CMemAllocator* pOther = new CMemAllocator(NAME("other"), nullptr, &hr);
  pOther->AddRef();
  ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
  ASSERT_EQ(S_OK, pOther->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, pOther->Commit());
  IMediaSample* pForeign = nullptr;
  ASSERT_EQ(S_OK, pOther->GetBuffer(&pForeign, nullptr, nullptr, 0));
  EXPECT_EQ(E_INVALIDARG, m_pAlloc->AddSample(pForeign));
  EXPECT_EQ(E_POINTER, m_pAlloc->AddSample(nullptr));
  pForeign->Release();
  pOther->Decommit();
  pOther->Release();

  EXPECT_EQ(10, Pending());
  // The rest given back unfilled keeps the buffer open; a reset closes it,
  // and the next data would start in the next buffer.
  sRest->Release();
  EXPECT_EQ((std::set<LONG>{0, 1}), Held());
  EXPECT_EQ(S_OK, m_pAlloc->ConsumeAll());
  EXPECT_EQ(16, ReadOffset());
  EXPECT_EQ((std::set<LONG>{1}), Held());  // only the test's own reference
  sAfter->Release();
}

// Short reads at the live edge fill the buffers as whole reads do: with a
// downstream that keeps every payload, the allocator hands out as many
// bytes as its buffers hold, however small the pieces, and never waits
// while a buffer's worth is free. Each payload holds the buffer of its
// first byte, as an output sample does.
TEST_F(SequentialAllocatorTest, ShortReadsShareBuffersSoDownstreamMayHoldBytesNotReads) {
  const std::vector<LONG> pieces[] = {{1}, {3, 5}, {7}, {2, 16, 9}, {16}};
  for (const std::vector<LONG>& cycle : pieces) {
    SCOPED_TRACE(testing::Message() << "first piece " << cycle[0] << ", " << cycle.size() << " sizes");
    Make(4, 16);
    std::vector<IMediaSample*> kept;
    size_t i = 0;
    // Three buffers' worth, kept downstream; the fourth stays free.
    while (m_llDelivered < 48) {
      const LONG cb = std::min<LONG>(cycle[i++ % cycle.size()], LONG(48 - m_llDelivered));
      const LONGLONG llBefore = m_llDelivered;
      const LONG n = Feed(cb);
      ASSERT_EQ(LONG(llBefore / 16), n) << "the bytes go where the last ones ended";
      LONG cbPending = 0;
      BYTE* pRun = m_pAlloc->GetPending(&cbPending);
      ASSERT_EQ(LONG(m_llDelivered - llBefore), cbPending);
      IMediaSample* pBuffer = m_pAlloc->SampleAt(pRun);
      pBuffer->AddRef();
      kept.push_back(pBuffer);
      ASSERT_EQ(S_OK, Consume(cbPending));
      EXPECT_TRUE(RunIsIntact());
    }
    EXPECT_EQ((std::set<LONG>{0, 1, 2}), Held());
    // Every byte handed out is still what was written there.
    for (LONGLONG b = 0; b < 48; ++b) ASSERT_EQ(CMemoryAsyncReader::PatternByte(b), m_pBase[b]);
    EXPECT_EQ(3, Feed());  // the free buffer, at once
    for (IMediaSample* p : kept) p->Release();
    TearDown();
    m_pAlloc = nullptr;
    m_llDelivered = 0;
  }
}

// The rest of an open buffer comes back to its buffer: given back unused it
// is handed out again, and AM_GBF_NOWAIT answers VFW_E_TIMEOUT instead of a
// wait for a buffer downstream holds.
TEST_F(SequentialAllocatorTest, TheRestOfAShortBufferAndTheNoWaitRequest) {
  Make(2, 16);
  Feed(5);
  IMediaSample* pRest = Get();
  BYTE* p = nullptr;
  pRest->GetPointer(&p);
  EXPECT_EQ(Start(0) + 5, p);
  pRest->Release();
  EXPECT_EQ((std::set<LONG>{0}), Held());
  pRest = Get();
  pRest->GetPointer(&p);
  EXPECT_EQ(Start(0) + 5, p);
  EXPECT_EQ(11, pRest->GetSize());
  pRest->Release();
  ASSERT_EQ(S_OK, Consume(5));
  EXPECT_EQ((std::set<LONG>{0}), Held());  // open: its rest is still to be filled
  Feed();                                   // the rest: 11 bytes
  EXPECT_EQ(11, Pending());
  Feed();  // buffer 1
  IMediaSample* pHeld = Buffer(1);
  pHeld->AddRef();  // an output sample of buffer 1
  ASSERT_EQ(S_OK, Consume(27));
  IMediaSample* pNext = nullptr;
  ASSERT_EQ(S_OK, m_pAlloc->GetBuffer(&pNext, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(0, Number(pNext));
  IMediaSample* pNone = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_TIMEOUT, m_pAlloc->GetBuffer(&pNone, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(nullptr, pNone);
  BOOL bWaiting = TRUE;
  LONG cWaits = -1;
  m_pAlloc->GetWaitStatus(&bWaiting, &cWaits);
  EXPECT_FALSE(bWaiting);  // a request that does not wait is no wait
  EXPECT_EQ(0, cWaits);
  pNext->Release();
  pHeld->Release();
}

TEST_F(SequentialAllocatorTest, SampleAtFindsTheBufferOfAnAddress) {
  Make(4, 16);
  IMediaSample* s[4];
  for (IMediaSample*& p : s) p = Get();
  EXPECT_EQ(s[3], m_pAlloc->SampleAt(m_pBase + 3 * 16 + 5));
  EXPECT_EQ(s[0], m_pAlloc->SampleAt(m_pBase));
  EXPECT_EQ(s[3], m_pAlloc->SampleAt(m_pBase + 63));
  EXPECT_EQ(nullptr, m_pAlloc->SampleAt(m_pBase + 64));
  EXPECT_EQ(nullptr, m_pAlloc->SampleAt(m_pBase - 1));
  for (IMediaSample* p : s) p->Release();
}

TEST_F(SequentialAllocatorTest, CommitRules) {
  HRESULT hr = S_OK;
  TestAllocator* pAlloc = new TestAllocator(&hr);
  pAlloc->AddRef();
  IMediaSample* pSample = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_NOT_COMMITTED, pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, pSample);
  EXPECT_EQ(nullptr, pAlloc->SampleAt(nullptr));
  EXPECT_EQ(S_OK, pAlloc->ConsumeAll());  // a reset before any commit
  // Buffers that would not lie back to back are refused.
  ALLOCATOR_PROPERTIES request{4, 16, 1, 8}, actual{};
  ASSERT_EQ(S_OK, pAlloc->SetProperties(&request, &actual));
  EXPECT_EQ(VFW_E_BADALIGN, pAlloc->Commit());
  pAlloc->Release();

  Make(4, 16);
  Feed();
  Feed();
  ASSERT_EQ(S_OK, m_pAlloc->ConsumeAll());
  EXPECT_EQ(32, ReadOffset());
  ASSERT_EQ(S_OK, m_pAlloc->Decommit());
  EXPECT_EQ(VFW_E_NOT_COMMITTED, m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
  // A commit from the fully released state starts again at the block start.
  ASSERT_EQ(S_OK, m_pAlloc->Commit());
  EXPECT_EQ(0, ReadOffset());
  EXPECT_EQ(0, Feed());
  // Pending bytes survive a decommit with their buffers, and so does the
  // place of the next buffer.
  ASSERT_EQ(S_OK, m_pAlloc->Decommit());
  ASSERT_EQ(S_OK, m_pAlloc->Commit());
  EXPECT_EQ(16, Pending());
  EXPECT_EQ(1, Feed());
  EXPECT_TRUE(RunIsIntact());
}

// What an output pin does with a payload: a reference on the input buffer of
// its first byte, dropped later on another thread through SampleAt.
struct Payload {
  const BYTE* p;          // first byte, in an input buffer
  LONG cb;                // length; may run into the next buffer
  LONGLONG llStream;      // stream offset of the first byte
};

// A streaming thread (get, fill, append, consume, wrap) against a thread that
// releases the payloads it is handed in shuffled batches. Every buffer handed
// out must continue the run, every pending run must hold the right bytes
// after every wrap, and a payload's bytes must not change before its release:
// a buffer reused too early shows up as a wrong byte or as a race.
TEST_F(SequentialAllocatorTest, StreamingAgainstReleasesOnAnotherThread) {
  const LONG kSize = 256;
  const int kRounds = 6000;
  Make(8, kSize);
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Payload> queue;
  bool bDone = false;
  std::atomic<int> badPayloads{0};

  std::thread releaser([&] {
    std::mt19937 rng(7);
    for (;;) {
      std::vector<Payload> batch;
      {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return bDone || !queue.empty(); });
        if (queue.empty()) return;
        batch.assign(queue.begin(), queue.end());
        queue.clear();
      }
      std::shuffle(batch.begin(), batch.end(), rng);
      for (const Payload& payload : batch) {
        for (LONG i = 0; i < payload.cb; ++i) {
          if (payload.p[i] != CMemoryAsyncReader::PatternByte(payload.llStream + i)) {
            badPayloads.fetch_add(1);
            break;
          }
        }
        m_pAlloc->SampleAt(payload.p)->Release();
      }
    }
  });

  std::mt19937 rng(11);
  int wraps = 0;
  int runErrors = 0;
  BYTE* pExpectedNext = m_pBase;
  for (int round = 0; round < kRounds; ++round) {
    LONG cbBefore = 0;
    BYTE* pRunBefore = m_pAlloc->GetPending(&cbBefore);
    IMediaSample* pSample = GetWaiting();
    ASSERT_NE(nullptr, pSample);
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    // In order: right behind the pending run, or the buffer after the last.
    ASSERT_EQ(cbBefore > 0 ? pRunBefore + cbBefore : pExpectedNext, p) << "round " << round;
    pExpectedNext = p + kSize == m_pBase + 8 * kSize ? m_pBase : p + kSize;
    for (LONG i = 0; i < kSize; ++i) p[i] = CMemoryAsyncReader::PatternByte(m_llDelivered + i);
    ASSERT_EQ(S_OK, m_pAlloc->AddSample(pSample));
    pSample->Release();
    m_llDelivered += kSize;
    if (!RunIsIntact()) ++runErrors;

    LONG cb = 0;
    BYTE* pRun = m_pAlloc->GetPending(&cb);
    // Leave at most two buffers, so that a tail always fits in front of itself.
    const LONG keep = std::uniform_int_distribution<LONG>(0, std::min(cb, 2 * kSize))(rng);
    const LONGLONG llRun = m_llDelivered - cb;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (LONG off = 0; off < cb - keep;) {
        const LONG len = std::min(cb - keep - off, std::uniform_int_distribution<LONG>(1, 400)(rng));
        m_pAlloc->SampleAt(pRun + off)->AddRef();
        queue.push_back({pRun + off, len, llRun + off});
        off += len;
      }
    }
    cv.notify_one();
    ASSERT_EQ(S_OK, m_pAlloc->Consume(cb - keep));
    LONG cbAfter = 0;
    if (m_pAlloc->GetPending(&cbAfter) < pRun && cbAfter > 0) ++wraps;
    if (!RunIsIntact()) ++runErrors;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    bDone = true;
  }
  cv.notify_one();
  releaser.join();
  EXPECT_EQ(0, runErrors);
  EXPECT_EQ(0, badPayloads.load());
  EXPECT_GT(wraps, kRounds / 40);  // the copy path ran often
  EXPECT_EQ(S_OK, m_pAlloc->ConsumeAll());
  EXPECT_EQ(8, m_pAlloc->FreeCount());
}

// The filter's reset after starting the reader may meet the run's first
// GetBuffer: with nothing pending it must not touch what GetBuffer writes.
TEST_F(SequentialAllocatorTest, AResetWithNothingPendingMayOverlapTheFirstGetBuffer) {
  Make(4, 16);
  for (int round = 0; round < 200; ++round) {
    IMediaSample* pFirst = nullptr;
    std::thread streaming([&] { pFirst = GetWaiting(); });
    EXPECT_EQ(S_OK, m_pAlloc->ConsumeAll());
    streaming.join();
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(0, Number(pFirst));
    EXPECT_EQ(0, ReadOffset());
    EXPECT_EQ(0, Pending());
    pFirst->Release();
    ASSERT_EQ(S_OK, m_pAlloc->Decommit());
    ASSERT_EQ(S_OK, m_pAlloc->Commit());
  }
}

}  // namespace
