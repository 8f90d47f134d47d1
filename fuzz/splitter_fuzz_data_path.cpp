#include "fuzz/splitter_fuzz_data_path.h"

#include <algorithm>
#include <cstring>

#include "parser/mpeg_ps_parser.h"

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
  m_step = std::make_unique<CSplitterDataPath>(m_pAlloc, m_parser.get(), m_pins.get());
}

// Only reached this way when Finish did not run; the order still keeps every
// borrower ahead of what it borrows.
CFuzzDataPath::~CFuzzDataPath() {
  m_step.reset();
  m_holder.reset();
  m_parser.reset();
  m_pins.reset();
  if (m_pAlloc == nullptr) return;
  m_pAlloc->SetTaker(nullptr);
  (void)m_pAlloc->ConsumeAll();
  m_pAlloc->Decommit();
  m_pAlloc->NonDelegatingRelease();
}

bool CFuzzDataPath::Connect() {
  qor_test::CTestByteSource source = StreamSource(m_stream);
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
  m_pAlloc->SetTaker(this);
  CheckAccounts();
  return true;
}

LONG CFuzzDataPath::NextLength(size_t llAt, bool bShort) {
  const LONG cbBuffer = kSplitterBufferSize;
  LONG cb = cbBuffer;
  if (bShort) {
    cb = m_knobs.ShortLength(m_cShortReads++, cbBuffer);
  } else if (m_knobs.realign && llAt % SplitterKnobs::kAlign != 0) {
    // An aligned reader after a short read: this read ends on the boundary.
    cb = cbBuffer - LONG(llAt % SplitterKnobs::kAlign);
  }
  // The end of the stream: what is left, as of a finished recording.
  return LONG(std::min<size_t>(size_t(cb), m_stream.size() - llAt));
}

void CFuzzDataPath::Stream() {
  const size_t cbStream = m_stream.size();
  const size_t cbAlign = m_knobs.realign ? size_t(SplitterKnobs::kAlign) : 1;
  size_t llAt = 0;
  bool bDrop = true;  // the reader's first read starts a run
  bool bReset = false;
  uint32_t cJumps = 0;
  for (uint32_t cFed = 1; llAt < cbStream && cFed <= SplitterKnobs::kMaxFeeds; ++cFed) {
    if (m_holder->KeptCount() > m_stats.cMostKept) m_stats.cMostKept = m_holder->KeptCount();
    const bool bShort = m_knobs.shortEvery != 0 && cFed % m_knobs.shortEvery == 0;
    // After a short read the next one goes into the rest of its buffer.
    const LONG cbRoom = RoomAhead();
    if (cbRoom < kSplitterBufferSize) ++m_stats.cContinued;
    const FeedStep step{LONGLONG(llAt), std::min(NextLength(llAt, bShort), cbRoom), bDrop, bReset};
    m_steps.push_back(step);
    if (!ReceiveOne(step)) return;
    ++m_stats.cBuffers;
    if (step.cb < cbRoom) ++m_stats.cShort;
    llAt += size_t(step.cb);
    bDrop = false;
    bReset = false;
    m_holder->AfterBuffer(cFed);
    CheckAccounts();
    if (m_knobs.flushEvery != 0 && cFed % m_knobs.flushEvery == 0) {
      Flush();
      const size_t cbBack = size_t(m_knobs.flushBack) * kSplitterBufferSize;
      llAt = llAt > cbBack ? llAt - cbBack : 0;
      llAt -= llAt % cbAlign;
      bDrop = true;
      bReset = true;
    } else if (m_knobs.jumpEvery != 0 && cFed % m_knobs.jumpEvery == 0) {
      // The restart jump: no flush, the step itself drops what is pending.
      llAt = m_knobs.JumpTarget(cJumps++, cbStream);
      llAt -= llAt % cbAlign;
      bDrop = true;
      ++m_stats.cJumps;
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

BYTE* CFuzzDataPath::FillEnd() const {
  LONG cbPending = 0;
  BYTE* pRun = m_pAlloc->GetPending(&cbPending);
  return pRun + cbPending;
}

LONG CFuzzDataPath::RoomAhead() const {
  return kSplitterBufferSize - LONG((FillEnd() - m_pBlock) % kSplitterBufferSize);
}

bool CFuzzDataPath::ReceiveOne(const FeedStep& step) {
  LONG cbPending = 0;
  BYTE* pRun = m_pAlloc->GetPending(&cbPending);
  // The pending run ends where the next bytes go: in the buffer a short
  // read left open, or at the start of the next one after a full buffer
  // and a wrap.
  BYTE* pNext = pRun + cbPending;
  const LONG cbRoom = RoomAhead();
  Require(pNext >= m_pBlock && pNext < BlockEnd(), "the pending run does not end inside the block");

  // The pull reader's part.
  IMediaSample* pBuffer = nullptr;
  Require(m_pAlloc->GetBuffer(&pBuffer, nullptr, nullptr, 0) == S_OK && pBuffer, "GetBuffer failed");
  BYTE* p = nullptr;
  pBuffer->GetPointer(&p);
  Require(p == pNext, "GetBuffer handed out another buffer than the one the run continues into");
  Require(pBuffer->GetSize() == cbRoom, "an input buffer of another size than the room ahead");
  const size_t llAt = size_t(step.llOffset);
  Require(step.bDropPending || llAt == m_cbEnd, "a buffer that does not continue the run");
  std::memcpy(p, m_stream.data() + llAt, size_t(step.cb));
  pBuffer->SetActualDataLength(step.cb);
  // As the reader stamps its samples: the file offsets of their bytes.
  LONGLONG llFrom = LONGLONG(llAt);
  LONGLONG llTo = llFrom + step.cb;
  pBuffer->SetMediaTime(&llFrom, &llTo);
  if (step.bDropPending) {
    pBuffer->SetDiscontinuity(TRUE);
    if (cbPending > m_stats.cbLongestJumped) m_stats.cbLongestJumped = cbPending;
  }

  // The production step, over the run it must present to the parser: the
  // pending bytes and this buffer's, or this buffer's alone after a drop.
  const bool bAlone = step.bDropPending || cbPending == 0;
  m_run = bAlone ? ParseRun{p, step.cb, LONGLONG(llAt)}
                 : ParseRun{pRun, cbPending + step.cb, LONGLONG(llAt) - cbPending};
  const ParseRun run = m_run;
  const HRESULT hr = m_step->Receive(pBuffer);
  m_run = ParseRun{};
  Require(m_pAlloc->Waiting() == 0, "a waiter left behind");
  pBuffer->Release();  // the reader's reference, dropped once Receive returns

  LONG cbLeft = -1;
  BYTE* pLeft = m_pAlloc->GetPending(&cbLeft);
  Require(cbLeft >= 0 && cbLeft <= run.cb, "the step left more pending than the parser saw");
  m_consumed.push_back(run.cb - cbLeft);
  m_cbEnd = llAt + size_t(step.cb);
  Require(cbLeft == 0 || std::memcmp(pLeft, m_stream.data() + (m_cbEnd - size_t(cbLeft)), size_t(cbLeft)) == 0,
          "the pending tail differs from the stream");
  m_holder->RequireNoneIn(pLeft, cbLeft, "the pending tail lies in bytes a kept sample points into");

  // A tail that needs the buffers it lies in cannot wrap: the filter stops
  // streaming there, with the tail still in place at the end of the block.
  const LONG cbBuffer = kSplitterBufferSize;
  const LONG cTailBuffers = (cbLeft + cbBuffer - 1) / cbBuffer;
  const bool bLast = p + step.cb == BlockEnd();
  if (hr == VFW_E_BUFFER_OVERFLOW) {
    Require(bLast && cbLeft > 0 && pLeft + cbLeft == BlockEnd() && cTailBuffers > Number(pLeft),
            "a wrap refused without cause, or a refused wrap moved the tail");
    m_bStoppedAtTail = true;
    return false;
  }
  if (hr != S_OK) std::fprintf(stderr, "splitter data path: the step answered 0x%08lX\n", static_cast<unsigned long>(hr));
  Require(hr == S_OK, "the data-path step failed");
  Require(m_pins->GatheredCount() == 0, "samples still gathered after the step sent the batches");
  CheckTail(run, p, step);
  return true;
}

void CFuzzDataPath::CheckTail(const ParseRun& run, const BYTE* pData, const FeedStep& step) {
  const LONG cbBuffer = kSplitterBufferSize;
  LONG cbLeft = 0;
  const BYTE* pLeft = m_pAlloc->GetPending(&cbLeft);
  const LONG cTailBuffers = (cbLeft + cbBuffer - 1) / cbBuffer;
  // A read that fills the last buffer of the block wraps the tail into the
  // first buffers; anywhere else the tail stays where the bytes were read,
  // ending with them.
  const bool bLast = pData + step.cb == BlockEnd();
  const BYTE* pEnd = bLast ? m_pBlock + LONGLONG(cTailBuffers) * cbBuffer : pData + step.cb;
  Require(pLeft + cbLeft == pEnd, "the unparsed tail does not end where the bytes read end");
  if (cbLeft == 0) return;
  if (bLast) {
    ++m_stats.cWraps;
    if (step.cb < cbBuffer) ++m_stats.cShortWraps;
    if (cbLeft > m_stats.cbLongestTail) m_stats.cbLongestTail = cbLeft;
  } else {
    Require(pLeft == run.p + (run.cb - cbLeft), "the tail moved though the run did not wrap");
  }
}

void CFuzzDataPath::BeforeTake(const BYTE* pBuffer) {
  const LONG n = Number(pBuffer);
  IMediaSample* pSample = Buffer(n);
  Require(pSample != nullptr, "no sample for an input buffer");
  while (!m_pAlloc->IsFree(pSample)) {
    if (m_holder->ReleaseOneHolding(n)) {
      ++m_stats.cForced;
      continue;
    }
    // A sample of the buffer being received is sent only after the step's
    // Consume: a wrap that waits for it waits for ever.
    Require(!m_pins->GathersIn(pBuffer, kSplitterBufferSize),
            "the wrap waits for a buffer a sample not yet sent holds");
    Require(false, m_run.p != nullptr ? "a buffer the wrap needs is out and nothing downstream holds it"
                                      : "the next input buffer is out and nothing downstream holds it");
  }
}

void CFuzzDataPath::Taken(IMediaSample* pBuffer) {
  BYTE* p = nullptr;
  pBuffer->GetPointer(&p);
  // The rest of an open buffer: only its free end is new; kept samples may
  // point into the bytes before it.
  m_holder->RequireNoneIn(p, pBuffer->GetSize(), "an input buffer handed out while a kept sample points into it");
}

void CFuzzDataPath::CheckAccounts() {
  LONG cbPending = 0;
  const BYTE* pRun = m_pAlloc->GetPending(&cbPending);
  const LONG first = cbPending > 0 ? Number(pRun) : 0;
  const LONG last = cbPending > 0 ? Number(pRun + cbPending - 1) : -1;
  // A buffer a short read left open is the allocator's until it is filled.
  const LONG open = RoomAhead() < kSplitterBufferSize ? Number(FillEnd()) : -1;
  LONG cOut = 0;
  for (LONG n = 0; n < kSplitterBufferCount; ++n) {
    const bool bCovered = (n >= first && n <= last) || n == open || m_holder->Holds(n) ||
                          m_pins->GathersIn(m_pBlock + LONGLONG(n) * kSplitterBufferSize, kSplitterBufferSize);
    const bool bFree = m_pAlloc->IsFree(Buffer(n));
    Require(bCovered != bFree, bFree ? "a buffer is free while pending bytes or a kept sample are in it"
                                     : "a buffer is out with no pending byte or kept sample in it");
    if (!bFree) ++cOut;
  }
  Require(m_pAlloc->FreeCount() == kSplitterBufferCount - cOut, "the free list counts another number");
}

void CFuzzDataPath::Finish() {
  if (m_bCommitted) {
    // The end of the stream: the pending bytes go, the pins send what they
    // gathered, then downstream lets go of everything.
    Require(m_pAlloc->ConsumeAll() == S_OK, "ConsumeAll failed");
    (void)m_pins->SendBatches();
    m_holder->ReleaseAll();
    CheckAccounts();
    Require(m_pAlloc->FreeCount() == kSplitterBufferCount, "an input buffer did not come back");
    m_pAlloc->SetTaker(nullptr);
    m_pAlloc->Decommit();
    m_bCommitted = false;
  }
  for (size_t i = 0; i < m_pins->PinCount(); ++i) m_pins->Pin(i)->ReleaseAllocator();
  m_pAlloc->NonDelegatingRelease();
  m_pAlloc = nullptr;
}

}  // namespace qor_fuzz
