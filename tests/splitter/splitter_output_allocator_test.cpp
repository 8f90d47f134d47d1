// CSplitterOutputAllocator: a sample holds the input buffer of its first
// byte until its release (an empty payload right at the end of the bytes
// delivered so far holds a buffer that is out, never the next one, which is
// still free); released samples are made again, clean, instead of new ones;
// payloads outside the input are refused; and samples released on other
// threads while the streaming thread makes more come back without the pool
// growing past the number out at once.
#include "splitter/splitter_output_allocator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "media_guids.h"
#include "allocator_pair_fixture.h"
#include "splitter/sequential_allocator.h"

namespace {

// An input allocator of four 1,000-byte buffers with the first one out, as
// the parser would hold it, and an output allocator over it.
class SplitterOutputAllocatorTest : public AllocatorPairTest {
 protected:
  void SetUp() override { SetUpAllocators(4, 1000); }
};

TEST_F(SplitterOutputAllocatorTest, ASampleHoldsItsInputBufferAndIsMadeAgainCleanOnceReleased) {
  const ULONG inputRefs = References(m_pInputSample);
  IMediaSample* pFirst = m_pOutput->CreateSample(m_pBytes + 10, 100);
  ASSERT_NE(nullptr, pFirst);
  EXPECT_EQ(inputRefs + 1, References(m_pInputSample));
  REFERENCE_TIME start = 5, stop = 6;
  pFirst->SetTime(&start, &stop);
  pFirst->SetSyncPoint(TRUE);
  pFirst->SetDiscontinuity(TRUE);
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  ASSERT_EQ(S_OK, pFirst->SetMediaType(&type));
  pFirst->SetActualDataLength(60);
  EXPECT_EQ(0u, pFirst->Release());
  EXPECT_EQ(inputRefs, References(m_pInputSample));

  // Takes the memory a deleted sample would have left for the next object
  // of its size, so that only reuse gives the same address again.
  std::unique_ptr<char[]> decoy(new char[sizeof(CMediaSample)]);
  IMediaSample* pAgain = m_pOutput->CreateSample(m_pBytes + 200, 50);
  ASSERT_EQ(pFirst, pAgain) << "the released object is reused";
  EXPECT_EQ(inputRefs + 1, References(m_pInputSample));
  BYTE* p = nullptr;
  pAgain->GetPointer(&p);
  EXPECT_EQ(m_pBytes + 200, p);
  EXPECT_EQ(50, pAgain->GetSize());
  EXPECT_EQ(50, pAgain->GetActualDataLength());
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pAgain->GetTime(&start, &stop));
  EXPECT_EQ(S_FALSE, pAgain->IsSyncPoint());
  EXPECT_EQ(S_FALSE, pAgain->IsDiscontinuity());
  AM_MEDIA_TYPE* pType = nullptr;
  EXPECT_EQ(S_FALSE, pAgain->GetMediaType(&pType));
  // A second sample while the first is out is another object.
  IMediaSample* pOther = m_pOutput->CreateSample(m_pBytes + 300, 10);
  ASSERT_NE(nullptr, pOther);
  EXPECT_NE(pAgain, pOther);
  pAgain->Release();
  pOther->Release();
  EXPECT_EQ(inputRefs, References(m_pInputSample));
}

TEST_F(SplitterOutputAllocatorTest, PayloadsOutsideTheInputOrOfNegativeLengthAreRefused) {
  BYTE elsewhere[16] = {};
  const ULONG inputRefs = References(m_pInputSample);
  EXPECT_EQ(nullptr, m_pOutput->CreateSample(elsewhere, 16));
  EXPECT_EQ(nullptr, m_pOutput->CreateSample(m_pBytes, -1)) << "a new object";
  IMediaSample* pSample = m_pOutput->CreateSample(m_pBytes, 16);
  ASSERT_NE(nullptr, pSample);
  pSample->Release();
  EXPECT_EQ(nullptr, m_pOutput->CreateSample(m_pBytes, -1)) << "a reused object";
  EXPECT_EQ(inputRefs, References(m_pInputSample));
  // The refused object stays in the pool.
  IMediaSample* pAgain = m_pOutput->CreateSample(m_pBytes, 16);
  EXPECT_EQ(pSample, pAgain);
  pAgain->Release();
}

// The streaming thread makes samples while two others release them, as
// queue threads and downstream filters do; at most kOut are out at once.
TEST_F(SplitterOutputAllocatorTest, SamplesReleasedOnOtherThreadsComeBackWithoutThePoolGrowing) {
  constexpr size_t kOut = 16;
  constexpr int kSamples = 20000;
  const ULONG inputRefs = References(m_pInputSample);
  const ULONG outputRefs = References(m_pOutput);
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<IMediaSample*> handedOver;
  size_t out = 0;  // made and not yet released completely
  bool done = false;
  auto release = [&] {
    for (;;) {
      IMediaSample* pSample = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done || !handedOver.empty(); });
        if (handedOver.empty()) return;
        pSample = handedOver.front();
        handedOver.pop_front();
      }
      pSample->Release();
      std::lock_guard<std::mutex> lock(mutex);
      --out;
      changed.notify_all();
    }
  };
  std::thread releaser1(release), releaser2(release);
  std::set<IMediaSample*> objects;
  for (int i = 0; i < kSamples; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return out < kOut; });
    }
    IMediaSample* pSample = m_pOutput->CreateSample(m_pBytes + i % 1000, 1);
    ASSERT_NE(nullptr, pSample);
    objects.insert(pSample);
    std::lock_guard<std::mutex> lock(mutex);
    ++out;
    handedOver.push_back(pSample);
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  }
  releaser1.join();
  releaser2.join();
  EXPECT_LE(objects.size(), kOut);
  EXPECT_EQ(inputRefs, References(m_pInputSample));
  EXPECT_EQ(outputRefs, References(m_pOutput));
}

// Empty payloads: where the sample of an empty packet that ends the data
// anchors. (Probing references on a buffer on the free list would put it
// there a second time, so only buffers that are out are looked at.)
constexpr LONG kSmallSize = 16;  // bytes of one input buffer (a small block, for the empty payloads)
constexpr LONG kSmallCount = 4;  // input buffers


struct PayloadCase {
  const char* name;
  LONG offset;  // first byte, from the start of the block
  LONG cb;      // length
  LONG held;    // input buffer the sample must hold
};

TEST(SplitterOutputAllocator, ASampleHoldsTheInputBufferItsPayloadLiesIn) {
  const PayloadCase cases[] = {
      {"inside the first buffer", 3, 5, 0},
      {"running on into the next buffer", 12, 10, 0},
      {"empty, inside the delivered bytes", 20, 0, 1},
      {"empty, at the very end of the delivered bytes", 2 * kSmallSize, 0, 1},
  };
  HRESULT hr = S_OK;
  CSequentialAllocator* pInput = new CSequentialAllocator(nullptr, &hr);
  pInput->AddRef();
  ALLOCATOR_PROPERTIES request{kSmallCount, kSmallSize, 1, 0}, actual{};
  ASSERT_EQ(S_OK, pInput->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, pInput->Commit());
  // Two full buffers delivered and pending, the next two free.
  IMediaSample* apDelivered[2] = {};
  for (IMediaSample*& pBuffer : apDelivered) {
    ASSERT_EQ(S_OK, pInput->GetBuffer(&pBuffer, nullptr, nullptr, 0));
    pBuffer->SetActualDataLength(kSmallSize);
    ASSERT_EQ(S_OK, pInput->AddSample(pBuffer));
    pBuffer->Release();  // the pending run keeps its own reference
  }
  LONG cbPending = 0;
  const BYTE* pBlock = pInput->GetPending(&cbPending);
  ASSERT_EQ(2 * kSmallSize, cbPending);

  CSplitterOutputAllocator* pOutput = new CSplitterOutputAllocator(pInput, &hr);
  pOutput->AddRef();
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    IMediaSample* pHeld = apDelivered[c.held];
    const ULONG cBefore = References(pHeld);
    IMediaSample* pSample = pOutput->CreateSample(pBlock + c.offset, c.cb);
    ASSERT_NE(nullptr, pSample);
    EXPECT_EQ(cBefore + 1, References(pHeld));
    pSample->Release();
    EXPECT_EQ(cBefore, References(pHeld));
  }
  pOutput->Release();

  // Every buffer comes back once the pending bytes go, and the two that were
  // never handed out are handed out next, once each.
  ASSERT_EQ(S_OK, pInput->ConsumeAll());
  IMediaSample* apNext[2] = {};
  for (IMediaSample*& pBuffer : apNext) {
    ASSERT_EQ(S_OK, pInput->GetBuffer(&pBuffer, nullptr, nullptr, AM_GBF_NOWAIT));
  }
  EXPECT_NE(apNext[0], apNext[1]);
  for (IMediaSample* pBuffer : apNext) pBuffer->Release();
  pInput->Decommit();
  pInput->Release();
}

}  // namespace
