#include "fuzz/splitter_fuzz_data_path.h"

#include <cstring>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/test_byte_source.h"

namespace qor_fuzz {

CFuzzDataPath::CFuzzDataPath(const SplitterKnobs& knobs, const std::vector<BYTE>& stream)
    : m_knobs(knobs), m_stream(stream) {
  HRESULT hr = S_OK;
  m_pAlloc = new CFuzzInputAllocator(&hr);
  m_pAlloc->NonDelegatingAddRef();
  Require(SUCCEEDED(hr), "the input allocator failed to build");
  m_holder = std::make_unique<CFuzzSampleHolder>(knobs, stream);
  m_pins = std::make_unique<CFuzzPinFactory>(m_pAlloc, &m_run, &m_stream, m_holder.get());
  m_parser = std::make_unique<CMpegPsParser>(m_pins.get());
}

// Only reached this way when Finish did not run; the order still keeps every
// borrower ahead of what it borrows.
CFuzzDataPath::~CFuzzDataPath() {
  m_holder.reset();
  m_parser.reset();
  m_pins.reset();
  if (m_pAlloc == nullptr) return;
  (void)m_pAlloc->ConsumeAll();
  m_pAlloc->Decommit();
  m_pAlloc->NonDelegatingRelease();
}

bool CFuzzDataPath::Connect() {
  qor_test::CTestByteSource source(m_stream);
  if (FAILED(m_parser->Probe(&source))) return false;
  AddForcedStreams(m_knobs, m_parser.get());
  for (size_t i = 0; i < m_pins->PinCount(); ++i) ConnectPin(m_knobs, i, m_pins->Pin(i));
  m_parser->UpdateDeliveryModes();

  ALLOCATOR_PROPERTIES props{};
  m_pAlloc->GetProperties(&props);
  m_parser->GetAllocatorRequirements(&props.cbBuffer, &props.cBuffers);
  Require(props.cbBuffer == kSplitterBufferSize && props.cBuffers == kSplitterBufferCount,
          "the parser asks for other input buffers than the fuzzer feeds");
  props.cbAlign = 1;
  props.cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  Require(m_pAlloc->SetProperties(&props, &actual) == S_OK, "SetProperties failed");
  Require(m_pAlloc->Commit() == S_OK, "Commit failed");
  m_bCommitted = true;
  LONG cbPending = -1;
  m_pBlock = m_pAlloc->GetPending(&cbPending);  // right after the commit: the start of the block
  Require(m_pBlock != nullptr && cbPending == 0, "a fresh commit with bytes pending");
  m_holder->SetBlock(m_pBlock, kSplitterBufferSize);
  CheckAccounts();
  return true;
}

void CFuzzDataPath::Stream() {
  const uint32_t cBuffers = uint32_t(m_stream.size() / kSplitterBufferSize);
  bool bAfterFlush = false;
  uint32_t i = 0;
  for (uint32_t cFed = 1; i < cBuffers && cFed <= SplitterKnobs::kMaxFeeds; ++cFed) {
    if (m_holder->KeptCount() > m_stats.cMostKept) m_stats.cMostKept = m_holder->KeptCount();
    m_steps.push_back(FeedStep{i, bAfterFlush});
    if (!ReceiveOne(i)) return;
    ++m_stats.cBuffers;
    ++i;
    bAfterFlush = false;
    m_holder->AfterBuffer(cFed);
    CheckAccounts();
    if (m_knobs.flushEvery != 0 && cFed % m_knobs.flushEvery == 0 && i < cBuffers) {
      Flush();
      i = i > m_knobs.flushBack ? i - m_knobs.flushBack : 0;
      bAfterFlush = true;
    }
  }
}

void CFuzzDataPath::Flush() {
  LONG cbPending = 0;
  (void)m_pAlloc->GetPending(&cbPending);
  if (cbPending > m_stats.cbLongestDropped) m_stats.cbLongestDropped = cbPending;
  ++m_stats.cFlushes;
  Require(m_pAlloc->ConsumeAll() == S_OK, "ConsumeAll failed");
  if (!m_knobs.keepOverFlush) m_holder->ReleaseAll();
  m_parser->UpdateDeliveryModes();
  CheckAccounts();
}

bool CFuzzDataPath::ReceiveOne(uint32_t iBuffer) {
  const LONG cbBuffer = kSplitterBufferSize;
  LONG cbPending = 0;
  BYTE* pRun = m_pAlloc->GetPending(&cbPending);
  // Full buffers only: the next one continues the run at a buffer boundary.
  BYTE* pNext = pRun + cbPending;
  Require(pNext >= m_pBlock && pNext < BlockEnd() && (pNext - m_pBlock) % cbBuffer == 0,
          "the pending run does not end at the start of a buffer");
  MakeFree(Number(pNext), "the next input buffer is out and nothing downstream holds it");

  // The pull reader's part.
  IMediaSample* pBuffer = nullptr;
  Require(m_pAlloc->GetBuffer(&pBuffer, nullptr, nullptr, 0) == S_OK && pBuffer, "GetBuffer failed");
  BYTE* p = nullptr;
  pBuffer->GetPointer(&p);
  Require(p == pNext, "GetBuffer handed out another buffer than the one the run continues into");
  Require(pBuffer->GetSize() == cbBuffer, "an input buffer of another size");
  m_holder->RequireNoneIn(p, cbBuffer, "an input buffer handed out while a kept sample points into it");
  const size_t cbAt = size_t(iBuffer) * size_t(cbBuffer);
  // Only a flush empties the run; otherwise the buffer continues it.
  Require(cbPending == 0 || cbAt == m_cbEnd, "a buffer that does not continue the run");
  std::memcpy(p, m_stream.data() + cbAt, size_t(cbBuffer));
  pBuffer->SetActualDataLength(cbBuffer);

  // Receive.
  Require(m_pAlloc->AddSample(pBuffer) == S_OK, "AddSample refused the next full buffer");
  m_cbEnd = cbAt + size_t(cbBuffer);
  pRun = m_pAlloc->GetPending(&cbPending);
  Require(cbPending > 0 && size_t(cbPending) <= m_cbEnd, "the pending count is off");
  const size_t llRunOffset = m_cbEnd - size_t(cbPending);
  Require(std::memcmp(pRun, m_stream.data() + llRunOffset, size_t(cbPending)) == 0,
          "the pending run differs from the stream");
  m_run = ParseRun{pRun, cbPending, LONGLONG(llRunOffset)};
  LONG cbConsumed = -1;
  const HRESULT hrParse = m_parser->ParseBuffer(pRun, cbPending, &cbConsumed);
  m_run = ParseRun{};
  Require(hrParse == S_OK, "ParseBuffer failed");
  Require(cbConsumed >= 0 && cbConsumed <= cbPending, "ParseBuffer consumed what is not pending");
  m_consumed.push_back(cbConsumed);

  // A run that reaches the end of the block wraps inside Consume: the tail
  // moves into the first buffers, each waited for. A tail that needs the
  // buffers it lies in is refused without a wait.
  const bool bWraps = pRun + cbPending == BlockEnd();
  const LONG cbTail = cbPending - cbConsumed;
  const LONG cTailBuffers = (cbTail + cbBuffer - 1) / cbBuffer;
  if (bWraps && cTailBuffers <= Number(pRun + cbConsumed)) {
    for (LONG n = 0; n < cTailBuffers; ++n) {
      MakeFree(n, "a buffer the wrap needs is out and nothing downstream holds it");
    }
  }
  const HRESULT hrConsume = m_pAlloc->Consume(cbConsumed);
  Require(m_pAlloc->Waiting() == 0, "a waiter left behind");
  pBuffer->Release();  // the reader's reference, dropped once Receive returns

  LONG cbLeft = -1;
  BYTE* pLeft = m_pAlloc->GetPending(&cbLeft);
  Require(cbLeft == cbTail, "Consume left another count pending");
  if (hrConsume == VFW_E_BUFFER_OVERFLOW) {
    // The filter stops streaming here. The tail must still be in place.
    Require(bWraps && pLeft == pRun + cbConsumed, "a refused wrap moved the tail");
    m_bStoppedAtTail = true;
    return false;
  }
  Require(hrConsume == S_OK, "Consume failed");
  if (bWraps && cbTail > 0) {
    Require(pLeft == m_pBlock + LONGLONG(cTailBuffers) * cbBuffer - cbTail,
            "the wrapped tail does not end where the next buffer begins");
    m_holder->RequireNoneIn(pLeft, cbTail, "the wrap overwrote bytes a kept sample points into");
    ++m_stats.cWraps;
    if (cbTail > m_stats.cbLongestTail) m_stats.cbLongestTail = cbTail;
  } else if (cbTail > 0) {
    Require(pLeft == pRun + cbConsumed, "the pending run moved without a wrap");
  }
  Require(cbTail == 0 || std::memcmp(pLeft, m_stream.data() + (m_cbEnd - size_t(cbTail)), size_t(cbTail)) == 0,
          "the pending tail differs from the stream");
  return true;
}

void CFuzzDataPath::MakeFree(LONG n, const char* what) {
  IMediaSample* pBuffer = Buffer(n);
  Require(pBuffer != nullptr, "no sample for an input buffer");
  while (!m_pAlloc->IsFree(pBuffer)) {
    Require(m_holder->ReleaseOneHolding(n), what);
    ++m_stats.cForced;
  }
}

void CFuzzDataPath::CheckAccounts() {
  LONG cbPending = 0;
  const BYTE* pRun = m_pAlloc->GetPending(&cbPending);
  const LONG first = cbPending > 0 ? Number(pRun) : 0;
  const LONG last = cbPending > 0 ? Number(pRun + cbPending - 1) : -1;
  LONG cOut = 0;
  for (LONG n = 0; n < kSplitterBufferCount; ++n) {
    const bool bCovered = (n >= first && n <= last) || m_holder->Holds(n);
    const bool bFree = m_pAlloc->IsFree(Buffer(n));
    Require(bCovered != bFree, bFree ? "a buffer is free while pending bytes or a kept sample are in it"
                                     : "a buffer is out with no pending byte or kept sample in it");
    if (!bFree) ++cOut;
  }
  Require(m_pAlloc->FreeCount() == kSplitterBufferCount - cOut, "the free list counts another number");
}

void CFuzzDataPath::Finish() {
  if (m_bCommitted) {
    // Stop: the pending bytes go, then downstream lets go of everything.
    Require(m_pAlloc->ConsumeAll() == S_OK, "ConsumeAll failed");
    m_holder->ReleaseAll();
    CheckAccounts();
    Require(m_pAlloc->FreeCount() == kSplitterBufferCount, "an input buffer did not come back");
    m_pAlloc->Decommit();
    m_bCommitted = false;
  }
  for (size_t i = 0; i < m_pins->PinCount(); ++i) m_pins->Pin(i)->ReleaseAllocator();
  m_pAlloc->NonDelegatingRelease();
  m_pAlloc = nullptr;
}

}  // namespace qor_fuzz
