// CSplitterOutputAllocator: a sample over a payload in the input holds the
// input buffer the payload lies in while it lives, and gives it back when it
// goes; an empty payload right at the end of the bytes delivered so far (an
// empty packet that ends the data) holds a buffer that is out, never the
// next one, which is still free.
#include "splitter/splitter_output_allocator.h"

#include <gtest/gtest.h>

#include "splitter/sequential_allocator.h"

namespace {

constexpr LONG kSize = 16;  // bytes of one input buffer
constexpr LONG kCount = 4;  // input buffers

// References on a sample that is out (probing one on the free list would put
// it there a second time).
ULONG References(IMediaSample* pSample) {
  pSample->AddRef();
  return pSample->Release();
}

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
      {"empty, at the very end of the delivered bytes", 2 * kSize, 0, 1},
  };
  HRESULT hr = S_OK;
  CSequentialAllocator* pInput = new CSequentialAllocator(nullptr, &hr);
  pInput->AddRef();
  ALLOCATOR_PROPERTIES request{kCount, kSize, 1, 0}, actual{};
  ASSERT_EQ(S_OK, pInput->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, pInput->Commit());
  // Two full buffers delivered and pending, the next two free.
  IMediaSample* apDelivered[2] = {};
  for (IMediaSample*& pBuffer : apDelivered) {
    ASSERT_EQ(S_OK, pInput->GetBuffer(&pBuffer, nullptr, nullptr, 0));
    pBuffer->SetActualDataLength(kSize);
    ASSERT_EQ(S_OK, pInput->AddSample(pBuffer));
    pBuffer->Release();  // the pending run keeps its own reference
  }
  LONG cbPending = 0;
  const BYTE* pBlock = pInput->GetPending(&cbPending);
  ASSERT_EQ(2 * kSize, cbPending);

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
