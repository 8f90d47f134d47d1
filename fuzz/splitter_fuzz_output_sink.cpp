/*
 * Deliver checks a payload against the run being parsed and the stream, wraps it in a sample and
 * gathers it. SendGathered then passes the gathered samples to the holder, either when a batch is
 * full or when called from outside. The sample's reference travels along: from CreateSample to
 * m_gathered, then to the holder. ReleaseAllocator ends the sink's use, and a later delivery stops
 * the run.
 */
#include "fuzz/splitter_fuzz_output_sink.h"

#include <cstring>

#include "platform/base/unknown.h"
#include "splitter/splitter_output_allocator.h"
#include "splitter/splitter_output_pin.h"

namespace qor_fuzz {

CFuzzOutputSink::CFuzzOutputSink(std::wstring name, CSequentialAllocator* pInput, const ParseRun* pRun,
                                 const std::vector<BYTE>* pStream, CFuzzSampleHolder* pHolder)
    : CRecordingStreamSink(std::move(name)), m_pRun(pRun), m_pStream(pStream), m_pHolder(pHolder) {
  HRESULT hr = S_OK;
  m_pAlloc = new CSplitterOutputAllocator(pInput, &hr);
  Require(SUCCEEDED(hr), "an output allocator failed to build");
  m_pAlloc->NonDelegatingAddRef();
}

// Only reached with samples gathered when a run is abandoned.
CFuzzOutputSink::~CFuzzOutputSink() {
  // Samples go back before the allocator they came from is released.
  for (const Gathered& g : m_gathered) g.pSample->Release();
  ReleaseAllocator();
}

void CFuzzOutputSink::ReleaseAllocator() {
  // Makes a second call harmless, so the destructor can follow an explicit release.
  if (m_pAlloc == nullptr) return;
  m_pAlloc->NonDelegatingRelease();
  m_pAlloc = nullptr;
}

HRESULT CFuzzOutputSink::Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) {
  CRecordingStreamSink::Deliver(pData, cb, rtTime, bTimeValid);
  const ParseRun& run = *m_pRun;
  Require(run.p != nullptr, "a delivery outside ParseBuffer");
  Require(cb >= 0 && pData >= run.p && pData + cb <= run.p + run.cb, "a payload outside the bytes being parsed");
  // A payload 10 bytes into a run that starts at stream offset 4096 gets offset 4106.
  const LONGLONG llOffset = run.llOffset + (pData - run.p);
  Require(cb == 0 || std::memcmp(pData, m_pStream->data() + llOffset, size_t(cb)) == 0,
          "a payload differs from the stream at its offset");
  m_offsets.push_back(llOffset);

  Require(m_pAlloc != nullptr, "a delivery after the end of the run");
  IMediaSample* pSample = m_pAlloc->CreateSample(pData, cb);
  Require(pSample != nullptr, "no output sample over a pending byte");
  BYTE* pSampleData = nullptr;
  pSample->GetPointer(&pSampleData);
  // The holder derives the input buffer's number from this pointer, so it has to point into the
  // input block.
  Require(pSampleData == pData, "an output sample that copied its payload");
  // Stamped as the output pin stamps it (no seek here, so no seek base).
  if (bTimeValid) {
    REFERENCE_TIME rtStart = rtTime;
    // ReleaseAt in the holder expects exactly this stop time, one unit after the start.
    REFERENCE_TIME rtStop = rtTime + 1;
    pSample->SetTime(&rtStart, &rtStop);
    pSample->SetSyncPoint(TRUE);
  }
  pSample->SetActualDataLength(cb);
  m_gathered.push_back(Gathered{pSample, llOffset, cb, rtTime, bTimeValid});
  // As the output pin queues a full batch at once.
  if (m_gathered.size() == size_t(CSplitterOutputPin::kBatchSize)) SendGathered();
  return S_OK;
}

void CFuzzOutputSink::SendGathered() {
  for (const Gathered& g : m_gathered) m_pHolder->Take(g.pSample, g.llOffset, g.cb, g.rtTime, g.bTimeValid);
  // Take now owns the references, so the entries are dropped without a Release.
  m_gathered.clear();
}

bool CFuzzOutputSink::GathersIn(const BYTE* p, LONG cb) const {
  for (const Gathered& g : m_gathered) {
    BYTE* pData = nullptr;
    g.pSample->GetPointer(&pData);
    // The test uses the byte HeldByte picks, as the holder does for its buffer numbers, rather
    // than the payload's whole range.
    const BYTE* pHeld = HeldByte(pData, g.cb);
    if (pHeld >= p && pHeld < p + cb) return true;
  }
  return false;
}

}  // namespace qor_fuzz
