// CBaseAllocator and CMemAllocator: properties, commit and decommit with
// samples out, the free list and waiting for a buffer across threads, and a
// subclass that picks buffers from the free list itself.
#include "platform/base/mem_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/auto_lock.h"
#include "sync_objects.h"

namespace {

// A CMemAllocator that counts its Alloc calls and its destruction.
class CountingAllocator : public CMemAllocator {
 public:
  // Both pointers lead to fields of the fixture, which outlives the allocator. The allocator
  // deletes itself on its last Release, so a flag inside it could not be read afterwards.
  CountingAllocator(int* allocs, bool* destroyed)
      : CMemAllocator(NAME("counting"), nullptr, &m_hr), m_allocs(allocs), m_destroyed(destroyed) {}
  ~CountingAllocator() override { *m_destroyed = true; }
  // Commit reaches this override through the virtual call. The count goes up before the base class
  // decides whether a new block is needed, so it counts calls and not allocations.
  HRESULT Alloc() override {
    ++*m_allocs;
    return CMemAllocator::Alloc();
  }
  // The allocator is its own lock. Other threads change the list, so even reading the count takes
  // it.
  LONG FreeCount() {
    CAutoLock lock(this);
    return m_lFree.GetCount();
  }
  // Tests poll this until it is no longer zero, which shows that another thread's GetBuffer found
  // no buffer and has registered as a waiter.
  LONG Waiting() {
    CAutoLock lock(this);
    return m_lWaiting;
  }
  HRESULT m_hr = S_OK;

 private:
  int* m_allocs;
  bool* m_destroyed;
};

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alloc = new CountingAllocator(&allocs, &destroyed);
    // A new object starts with a count of zero. This is the fixture's own reference, given back by
    // TearDown or by the test itself.
    alloc->AddRef();
  }
  void TearDown() override {
    // After a test that let the allocator die, alloc dangles and must not be touched. Otherwise
    // Decommit comes first: a successful Commit holds a reference of its own, and Release alone
    // would leave the object alive.
    if (!destroyed) {
      alloc->Decommit();
      alloc->Release();
    }
  }
  HRESULT SetProps(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
    ALLOCATOR_PROPERTIES req{count, size, align, prefix};
    return alloc->SetProperties(&req, &actual);
  }
  // The sample comes with one reference that the test has to release. Flags of 0 mean wait, so
  // calling this with no free buffer and no other thread to return one blocks the test.
  IMediaSample* Get() {
    IMediaSample* s = nullptr;
    EXPECT_EQ(S_OK, alloc->GetBuffer(&s, nullptr, nullptr, 0));
    return s;
  }

  int allocs = 0;
  bool destroyed = false;
  CountingAllocator* alloc = nullptr;
  ALLOCATOR_PROPERTIES actual{};
};

TEST_F(AllocatorTest, SetPropertiesReportsWhatWasAgreed) {
  ASSERT_EQ(S_OK, SetProps(3, 100, 0, 0));
  EXPECT_EQ(3, actual.cBuffers);
  EXPECT_EQ(100, actual.cbBuffer);
  EXPECT_EQ(1, actual.cbAlign);  // no alignment means bytes
  EXPECT_EQ(0, actual.cbPrefix);
  // Prefix and buffer together fill whole alignment units.
  ASSERT_EQ(S_OK, SetProps(2, 100, 64, 8));
  // Prefix 8 plus 100 bytes is 108, which rounds up to two units of 64, or 128. Taking the prefix
  // off again leaves 120.
  EXPECT_EQ(120, actual.cbBuffer);
  EXPECT_EQ(64, actual.cbAlign);
  ALLOCATOR_PROPERTIES got{};
  ASSERT_EQ(S_OK, alloc->GetProperties(&got));
  EXPECT_EQ(2, got.cBuffers);
  EXPECT_EQ(120, got.cbBuffer);
  EXPECT_EQ(8, got.cbPrefix);
  EXPECT_EQ(VFW_E_BADALIGN, SetProps(2, 100, 3));
  EXPECT_EQ(E_POINTER, alloc->SetProperties(nullptr, &actual));
}

TEST_F(AllocatorTest, BuffersAreAlignedAndBackToBack) {
  ASSERT_EQ(S_OK, SetProps(4, 100, 16, 0));
  ASSERT_EQ(S_OK, alloc->Commit());
  std::vector<IMediaSample*> samples;
  std::vector<uintptr_t> addresses;
  for (int i = 0; i < 4; ++i) {
    samples.push_back(Get());
    BYTE* p = nullptr;
    samples.back()->GetPointer(&p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    // 100 bytes round up to 7 units of 16, or 112. With no prefix this is also the distance
    // between neighbouring buffers, checked below.
    EXPECT_EQ(112, samples.back()->GetSize());
    addresses.push_back(reinterpret_cast<uintptr_t>(p));
  }
  // The order in which the free list hands out buffers is not under test, so the addresses are
  // sorted before neighbours are compared.
  std::sort(addresses.begin(), addresses.end());
  for (size_t i = 1; i < addresses.size(); ++i) EXPECT_EQ(112u, addresses[i] - addresses[i - 1]);
  for (IMediaSample* s : samples) s->Release();
}

TEST_F(AllocatorTest, CommitNeedsProperties) {
  EXPECT_EQ(VFW_E_SIZENOTSET, alloc->Commit());
  IMediaSample* s = nullptr;
  // Without a commit GetBuffer fails at once and does not wait, although the flags allow waiting.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, alloc->GetBuffer(&s, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, s);
}

TEST_F(AllocatorTest, PropertiesAreFrozenWhileCommittedOrBuffersAreOut) {
  ASSERT_EQ(S_OK, SetProps(2, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, SetProps(4, 16));
  IMediaSample* s = Get();
  ASSERT_EQ(S_OK, alloc->Decommit());
  // The commit is over, but one sample still points into the block, so the refusal now has a
  // different reason. Releasing that sample lifts it.
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, SetProps(4, 16));
  s->Release();
  EXPECT_EQ(S_OK, SetProps(4, 16));
}

TEST_F(AllocatorTest, SamplesComeBackToTheFreeList) {
  ASSERT_EQ(S_OK, SetProps(2, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* a = Get();
  IMediaSample* b = Get();
  EXPECT_NE(a, b);
  EXPECT_EQ(0, alloc->FreeCount());
  IMediaSample* none = nullptr;
  // With flags of 0 this call would never return, as the only thread that could release a sample
  // is the one waiting.
  EXPECT_EQ(VFW_E_TIMEOUT, alloc->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
  a->AddRef();
  a->Release();
  EXPECT_EQ(0, alloc->FreeCount());  // still referenced
  a->Release();
  EXPECT_EQ(1, alloc->FreeCount());
  IMediaSample* again = Get();
  // b is still out, so a is the only sample on the list and the result does not depend on the
  // list's order.
  EXPECT_EQ(a, again);
  again->Release();
  b->Release();
  EXPECT_EQ(2, alloc->FreeCount());
}

TEST_F(AllocatorTest, ReleasedSamplesAreCleanForTheirNextUse) {
  ASSERT_EQ(S_OK, SetProps(1, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* s = Get();
  REFERENCE_TIME t1 = 5, t2 = 6;
  s->SetTime(&t1, &t2);
  s->SetSyncPoint(TRUE);
  s->SetDiscontinuity(TRUE);
  s->SetPreroll(TRUE);
  s->Release();
  // With a single buffer this has to be the same sample object again, so marks left over from the
  // first use would show up here.
  s = Get();
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, s->GetTime(&t1, &t2));
  EXPECT_EQ(S_FALSE, s->IsSyncPoint());
  EXPECT_EQ(S_FALSE, s->IsDiscontinuity());
  EXPECT_EQ(S_FALSE, s->IsPreroll());
  s->Release();
}

TEST_F(AllocatorTest, AWaitingGetBufferReturnsWhenASampleIsReleasedOnAnotherThread) {
  ASSERT_EQ(S_OK, SetProps(1, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* first = Get();
  std::atomic<IMediaSample*> second{nullptr};
  // The only buffer is out, so this thread has to wait. The sample is released only after
  // Waiting() reports the thread; released earlier, it could be handed over without any wait and
  // the test would prove nothing.
  std::thread waiter([&] {
    IMediaSample* s = nullptr;
    EXPECT_EQ(S_OK, alloc->GetBuffer(&s, nullptr, nullptr, 0));
    second = s;
  });
  while (alloc->Waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(nullptr, second.load());
  std::thread releaser([&] { first->Release(); });
  releaser.join();
  waiter.join();
  EXPECT_EQ(first, second.load());
  // The count of waiters must fall back to zero once the waiter has been served.
  EXPECT_EQ(0, alloc->Waiting());
  second.load()->Release();
}

TEST_F(AllocatorTest, DecommitWakesWaitersWhoThenFail) {
  ASSERT_EQ(S_OK, SetProps(1, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* first = Get();
  std::atomic<HRESULT> result{S_OK};
  std::thread waiter([&] {
    IMediaSample* s = nullptr;
    result = alloc->GetBuffer(&s, nullptr, nullptr, 0);
  });
  while (alloc->Waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The sample stays out until after the join, so only the decommit can wake the thread. If it did
  // not, the join would hang.
  ASSERT_EQ(S_OK, alloc->Decommit());
  waiter.join();
  EXPECT_EQ(VFW_E_NOT_COMMITTED, result.load());
  // The last sample coming back completes the decommit, so TearDown can destroy the allocator.
  first->Release();
}

TEST_F(AllocatorTest, ManyThreadsShareFewBuffers) {
  ASSERT_EQ(S_OK, SetProps(3, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  std::atomic<int> inUse{0};
  std::atomic<int> maxInUse{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        IMediaSample* s = nullptr;
        ASSERT_EQ(S_OK, alloc->GetBuffer(&s, nullptr, nullptr, 0));
        // The count is raised after GetBuffer and lowered before Release, so it never exceeds the
        // number of samples really out. A maximum above 3 would therefore mean a buffer had been
        // handed out twice.
        int now = ++inUse;
        int seen = maxInUse.load();
        // When another thread changes the maximum first, the failed exchange reloads seen and the
        // comparison runs again, so a higher value is never overwritten by a lower one.
        while (now > seen && !maxInUse.compare_exchange_weak(seen, now)) {
        }
        BYTE* p = nullptr;
        s->GetPointer(&p);
        p[0] = static_cast<BYTE>(i);
        --inUse;
        s->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(maxInUse.load(), 3);
  // After 1200 rounds all three buffers are back on the list, none lost and none added twice.
  EXPECT_EQ(3, alloc->FreeCount());
}

TEST_F(AllocatorTest, DecommitWithSamplesOutCompletesWhenTheLastReturns) {
  ASSERT_EQ(S_OK, SetProps(2, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  EXPECT_EQ(1, allocs);
  IMediaSample* a = Get();
  IMediaSample* b = Get();
  BYTE* pa = nullptr;
  a->GetPointer(&pa);
  ASSERT_EQ(S_OK, alloc->Decommit());
  IMediaSample* none = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, alloc->GetBuffer(&none, nullptr, nullptr, 0));
  // The caller lets go of the allocator; the samples still out keep it.
  alloc->Release();
  // The fixture's reference is gone, but the decommit is unfinished and the reference taken by
  // Commit still stands.
  EXPECT_FALSE(destroyed);
  pa[0] = 1;  // the block is still there
  a->Release();
  EXPECT_FALSE(destroyed);
  b->Release();
  // The allocator is destroyed inside this last sample's Release. TearDown sees the flag and
  // leaves the pointer alone.
  EXPECT_TRUE(destroyed);
}

TEST_F(AllocatorTest, CommitDuringAnUnfinishedDecommitDoesNotReallocate) {
  ASSERT_EQ(S_OK, SetProps(2, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* a = Get();
  BYTE* pa = nullptr;
  a->GetPointer(&pa);
  ASSERT_EQ(S_OK, alloc->Decommit());
  // This commit overtakes the pending decommit. The block and its other buffer are used as they
  // are, since moving them would pull the memory from under sample a.
  ASSERT_EQ(S_OK, alloc->Commit());
  EXPECT_EQ(1, allocs);  // the block with a sample out stays in use
  IMediaSample* b = Get();
  BYTE* pb = nullptr;
  b->GetPointer(&pb);
  EXPECT_NE(pa, pb);
  a->Release();
  b->Release();
  // Once every buffer is back, a new commit runs Alloc again.
  ASSERT_EQ(S_OK, alloc->Decommit());
  ASSERT_EQ(S_OK, alloc->Commit());
  EXPECT_EQ(2, allocs);
}

TEST_F(AllocatorTest, TheBlockIsKeptWhenThePropertiesStayTheSame) {
  ASSERT_EQ(S_OK, SetProps(1, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* s = Get();
  BYTE* first = nullptr;
  s->GetPointer(&first);
  s->Release();
  ASSERT_EQ(S_OK, alloc->Decommit());
  // This commit calls Alloc again, as the test above counts, but with unchanged properties the
  // call leaves the block in place.
  ASSERT_EQ(S_OK, alloc->Commit());
  s = Get();
  BYTE* second = nullptr;
  s->GetPointer(&second);
  EXPECT_EQ(first, second);
  s->Release();
}

TEST_F(AllocatorTest, CommitHoldsAReferenceUntilTheDecommitCompletes) {
  ASSERT_EQ(S_OK, SetProps(1, 16));
  ASSERT_EQ(S_OK, alloc->Commit());
  EXPECT_EQ(S_OK, alloc->Commit());  // committed already: no second reference
  alloc->AddRef();
  // The fixture and the first commit hold one reference each. AddRef makes three and Release
  // returns 2, so adding 1 gives 3; a second commit reference would make it 4.
  EXPECT_EQ(3u, alloc->Release() + 1);
  ASSERT_EQ(S_OK, alloc->Decommit());
  // A repeated decommit must not give up another reference, or the Release below would act on a
  // deleted object.
  EXPECT_EQ(S_OK, alloc->Decommit());
  alloc->Release();
  EXPECT_TRUE(destroyed);
}

TEST_F(AllocatorTest, AnswersIMemAllocatorOnly) {
  IUnknown* unk = nullptr;
  ASSERT_EQ(S_OK, alloc->QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&unk)));
  // A successful QueryInterface adds a reference, which is returned here to keep the count
  // balanced.
  unk->Release();
  EXPECT_EQ(E_NOINTERFACE, alloc->QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&unk)));
}

// An allocator that hands out its buffers strictly in address order, as a
// subclass that walks the free list by address does.
class InOrderAllocator : public CMemAllocator {
 public:
  InOrderAllocator() : CMemAllocator(NAME("in order"), nullptr, &m_hr) {}

  // Finds the lowest buffer address, whatever order the list is in, and makes it both the start of
  // the ring and the next buffer due. The lock covers the base call and the walk, so the list
  // cannot change between them.
  HRESULT Alloc() override {
    CAutoLock lock(this);
    HRESULT hr = CMemAllocator::Alloc();
    if (hr != S_OK) return hr;
    m_next = nullptr;
    for (CMediaSample* s = m_lFree.Head(); s; s = m_lFree.Next(s)) {
      BYTE* p = nullptr;
      s->GetPointer(&p);
      if (m_next == nullptr || p < m_next) m_next = p;
    }
    m_base = m_next;
    return S_OK;
  }

  // Hands out only the buffer at m_next, even when others are free, and otherwise waits. The times
  // and flags are ignored, so AM_GBF_NOWAIT has no effect here.
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override {
    *ppBuffer = nullptr;
    for (;;) {
      CMediaSample* found = nullptr;
      {
        // The lock ends with this block, before the wait below. A sample on its way back needs the
        // same lock to reach the list, so waiting while holding it would deadlock.
        CAutoLock lock(this);
        // Checked again on every pass, so that a thread woken by Decommit leaves the loop.
        if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
        for (CMediaSample* s = m_lFree.Head(); s; s = m_lFree.Next(s)) {
          BYTE* p = nullptr;
          s->GetPointer(&p);
          if (p == m_next) {
            found = s;
            break;
          }
        }
        if (found) {
          m_lFree.Remove(found);
          // Moves on by one buffer and wraps at the end. With 4 buffers of 16 bytes the offsets
          // run 0, 16, 32, 48, and 64 becomes 0 again. With no prefix, m_lSize is the distance
          // between buffers.
          m_next += m_lSize;
          if (m_next == m_base + m_lSize * m_lCount) m_next = m_base;
        } else {
          // Registered under the same lock as the search. If the lock were dropped in between, a
          // sample could come back unnoticed and its wake-up would be lost.
          SetWaiting();
        }
      }
      if (found) {
        // Needs no lock, because the sample has left the free list and no other thread can pick
        // it.
        found->AddRef();
        *ppBuffer = found;
        return S_OK;
      }
      // A wake-up says only that something changed. The returned buffer may not be the one due, so
      // the loop searches again and registers again if needed.
      WaitForSingleObject(m_hSem, INFINITE);
    }
  }

  LONG Waiting() {
    CAutoLock lock(this);
    return m_lWaiting;
  }
  BYTE* Base() const { return m_base; }

  HRESULT m_hr = S_OK;

 private:
  BYTE* m_next = nullptr;
  BYTE* m_base = nullptr;
};

TEST(SubclassedAllocatorTest, HandsOutBuffersInAddressOrderAndWaitsForTheNextOne) {
  auto* alloc = new InOrderAllocator();
  alloc->AddRef();
  ALLOCATOR_PROPERTIES req{4, 16, 1, 0}, actual{};
  ASSERT_EQ(S_OK, alloc->SetProperties(&req, &actual));
  ASSERT_EQ(S_OK, alloc->Commit());
  IMediaSample* s[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(S_OK, alloc->GetBuffer(&s[i], nullptr, nullptr, 0));
    BYTE* p = nullptr;
    s[i]->GetPointer(&p);
    EXPECT_EQ(alloc->Base() + 16 * i, p);
  }
  // Buffers 1 to 3 are free, but the next in order is buffer 0.
  for (int i = 1; i < 4; ++i) s[i]->Release();
  std::atomic<IMediaSample*> fifth{nullptr};
  std::thread waiter([&] {
    IMediaSample* got = nullptr;
    EXPECT_EQ(S_OK, alloc->GetBuffer(&got, nullptr, nullptr, 0));
    fifth = got;
  });
  while (alloc->Waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Three buffers are free, so a GetBuffer that took just any of them would have stored its result
  // within this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(nullptr, fifth.load());
  // Handing out buffer 3 wrapped m_next back to the base, so this is the release the waiter needs.
  s[0]->Release();
  waiter.join();
  EXPECT_EQ(s[0], fifth.load());
  fifth.load()->Release();
  alloc->Decommit();
  alloc->Release();
}

}  // namespace
