// CSampleGatherer: each payload becomes a sample over the input bytes,
// stamped with its time minus the seek base (stop one unit later) and a sync
// point when it has a time, a discontinuity only on the first sample after a
// mark; samples go on in order, in one call per Send and at once when 50 are
// gathered, the receiver's answer coming back; dropped samples let go of
// their input buffer; a payload outside the input makes no sample.
#include "splitter/sample_gatherer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "allocator_pair_fixture.h"

namespace {

// Keeps every batch it gets and answers what the test says.
class CKeepingReceiver : public CSampleGatherer::CBatchReceiver {
 public:
  ~CKeepingReceiver() { Clear(); }
  HRESULT ReceiveBatch(IMediaSample** ppSamples, LONG cSamples) override {
    m_batches.emplace_back(ppSamples, ppSamples + cSamples);
    return m_hrAnswer;
  }
  void Clear() {
    for (const auto& batch : m_batches) {
      for (IMediaSample* p : batch) p->Release();
    }
    m_batches.clear();
  }
  HRESULT m_hrAnswer = S_OK;
  std::vector<std::vector<IMediaSample*>> m_batches;  // one reference per sample
};

// An input allocator of two 4,000-byte buffers with the first one out, as
// the parser holds it, an output allocator over it, and the gatherer.
class SampleGathererTest : public AllocatorPairTest {
 protected:
  void SetUp() override { SetUpAllocators(2, 4000); }
  void TearDown() override {
    m_gatherer.Drop();
    m_receiver.Clear();
    AllocatorPairTest::TearDown();
  }
  HRESULT Gather(LONG at, LONG cb, REFERENCE_TIME rt = 0, BOOL bTimeValid = FALSE, REFERENCE_TIME rtBase = 0) {
    return m_gatherer.Gather(m_pOutput, m_pBytes + at, cb, rt, bTimeValid, rtBase);
  }
  std::vector<IMediaSample*> All() const {
    std::vector<IMediaSample*> all;
    for (const auto& batch : m_receiver.m_batches) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }

  CKeepingReceiver m_receiver;
  CSampleGatherer m_gatherer{&m_receiver};
};

TEST_F(SampleGathererTest, StampsTimeLessTheSeekBaseSyncPointsAndOneDiscontinuityAfterAMark) {
  struct Case {
    LONG at, cb;
    REFERENCE_TIME rt;
    BOOL bTimeValid;
    REFERENCE_TIME rtBase;
    bool bMarkBefore;
  };
  const Case cases[] = {
      {0, 100, 9000000, TRUE, 0, false},              // a time, no seek
      {100, 50, 9000000, TRUE, 4000000, false},       // a seek moved the base
      {150, 30, 123, FALSE, 4000000, false},          // no time: no stamp, no sync point
      {180, 0, 5000000, TRUE, 7000000, true},         // empty, before the base: negative, after a jump
      {180, 20, 7000000, TRUE, 7000000, false},       // the mark went with the sample before
      {200, 10, 0, FALSE, 0, true},                   // a jump before a sample without a time
  };
  for (const Case& c : cases) {
    if (c.bMarkBefore) m_gatherer.MarkDiscontinuity();
    ASSERT_EQ(S_OK, Gather(c.at, c.cb, c.rt, c.bTimeValid, c.rtBase));
  }
  ASSERT_EQ(LONG(std::size(cases)), m_gatherer.Count());
  EXPECT_TRUE(m_receiver.m_batches.empty()) << "nothing goes before Send or a full batch";
  ASSERT_EQ(S_OK, m_gatherer.Send());
  EXPECT_EQ(0, m_gatherer.Count());
  const std::vector<IMediaSample*> got = All();
  ASSERT_EQ(std::size(cases), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    BYTE* p = nullptr;
    ASSERT_EQ(S_OK, got[i]->GetPointer(&p));
    EXPECT_EQ(m_pBytes + c.at, p) << "the payload is not copied";
    EXPECT_EQ(c.cb, got[i]->GetActualDataLength());
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hrTime = got[i]->GetTime(&start, &stop);
    if (c.bTimeValid) {
      EXPECT_EQ(S_OK, hrTime);
      EXPECT_EQ(c.rt - c.rtBase, start);
      EXPECT_EQ(c.rt - c.rtBase + 1, stop);
      EXPECT_EQ(S_OK, got[i]->IsSyncPoint());
    } else {
      EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, hrTime);
      EXPECT_EQ(S_FALSE, got[i]->IsSyncPoint());
    }
    EXPECT_EQ(c.bMarkBefore ? S_OK : S_FALSE, got[i]->IsDiscontinuity());
  }
}

TEST_F(SampleGathererTest, FullBatchesGoAtOnceInOrderWithTheReceiversAnswer) {
  EXPECT_EQ(S_OK, m_gatherer.Send()) << "nothing gathered";
  EXPECT_TRUE(m_receiver.m_batches.empty()) << "an empty batch was handed on";
  for (LONG i = 0; i + 1 < CSampleGatherer::kBatchSize; ++i) ASSERT_EQ(S_OK, Gather(i, 1));
  EXPECT_TRUE(m_receiver.m_batches.empty());
  EXPECT_EQ(CSampleGatherer::kBatchSize - 1, m_gatherer.Count());
  m_receiver.m_hrAnswer = E_FAIL;
  EXPECT_EQ(E_FAIL, Gather(CSampleGatherer::kBatchSize - 1, 1)) << "the full batch's answer";
  ASSERT_EQ(1u, m_receiver.m_batches.size());
  EXPECT_EQ(size_t(CSampleGatherer::kBatchSize), m_receiver.m_batches[0].size());
  EXPECT_EQ(0, m_gatherer.Count());
  m_receiver.m_hrAnswer = S_OK;
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(S_OK, Gather(100 + i, 1));
  m_receiver.m_hrAnswer = VFW_E_WRONG_STATE;
  EXPECT_EQ(VFW_E_WRONG_STATE, m_gatherer.Send());
  ASSERT_EQ(2u, m_receiver.m_batches.size());
  EXPECT_EQ(3u, m_receiver.m_batches[1].size());
  const std::vector<IMediaSample*> got = All();
  for (size_t i = 0; i < got.size(); ++i) {
    BYTE* p = nullptr;
    got[i]->GetPointer(&p);
    EXPECT_EQ(m_pBytes + (i < size_t(CSampleGatherer::kBatchSize) ? LONG(i) : 100 + LONG(i) - CSampleGatherer::kBatchSize), p)
        << "sample " << i << " out of order";
  }
}

TEST_F(SampleGathererTest, DroppedSamplesLetGoOfTheirInputAndAMarkStays) {
  const ULONG inputRefs = References(m_pInputSample);
  ASSERT_EQ(S_OK, Gather(0, 10, 1, TRUE));
  m_gatherer.MarkDiscontinuity();
  EXPECT_EQ(inputRefs + 1, References(m_pInputSample));
  m_gatherer.Drop();
  EXPECT_EQ(0, m_gatherer.Count());
  EXPECT_EQ(inputRefs, References(m_pInputSample)) << "a dropped sample still holds its input buffer";
  EXPECT_EQ(S_OK, m_gatherer.Send());
  EXPECT_TRUE(m_receiver.m_batches.empty()) << "a dropped sample was handed on";
  ASSERT_EQ(S_OK, Gather(10, 10));
  ASSERT_EQ(S_OK, m_gatherer.Send());
  ASSERT_EQ(1u, All().size());
  EXPECT_EQ(S_OK, All()[0]->IsDiscontinuity()) << "the mark went with the dropped sample's neighbour";
}

TEST_F(SampleGathererTest, APayloadOutsideTheInputMakesNoSample) {
  BYTE outside[16] = {};
  EXPECT_EQ(E_OUTOFMEMORY, m_gatherer.Gather(m_pOutput, outside, 16, 0, FALSE, 0));
  EXPECT_EQ(0, m_gatherer.Count());
}

}  // namespace
