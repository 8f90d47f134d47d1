/*
 * Turns each parser delivery into an output sample and checks that the sample points at the
 * payload itself. Deliver locates the payload in the stream, records it in m_deliveries and passes
 * it to the gatherer, which calls back ReceiveBatch with samples to hand on. ReceiveBatch pairs
 * them with the records through m_cSent, so samples must arrive in delivery order. The allocator
 * has to live until the gathered samples are gone.
 */
#include "fuzz/splitter_fuzz_output_sink.h"

#include <cstring>

#include "platform/base/unknown.h"
#include "splitter/splitter_output_allocator.h"

namespace qor_fuzz {

// The data path has no seek: every time goes out as the parser gave it.
constexpr REFERENCE_TIME kNoSeekBase = 0;

CFuzzOutputSink::CFuzzOutputSink(std::wstring name, CSequentialAllocator* pInput, const ParseRun* pRun,
                                 const std::vector<BYTE>* pStream, CFuzzSampleHolder* pHolder)
    : CRecordingStreamSink(std::move(name)), m_pRun(pRun), m_pStream(pStream), m_pHolder(pHolder) {
  SetCountOnly(true);  // the deliveries are kept here, without their bytes
  HRESULT hr = S_OK;
  m_pAlloc = new CSplitterOutputAllocator(pInput, &hr);
  Require(SUCCEEDED(hr), "an output allocator failed to build");
  // The sink's own reference, given back in ReleaseAllocator.
  m_pAlloc->NonDelegatingAddRef();
}

// Only reached with samples gathered when a run is abandoned.
CFuzzOutputSink::~CFuzzOutputSink() {
  // Gathered samples go first, since they belong to the allocator released next.
  m_gatherer.Drop();
  ReleaseAllocator();
}

void CFuzzOutputSink::ReleaseAllocator() {
  // The destructor may come here after an explicit call; the null pointer makes the second one do
  // nothing.
  if (m_pAlloc == nullptr) return;
  m_pAlloc->NonDelegatingRelease();
  m_pAlloc = nullptr;
}

void CFuzzOutputSink::MarkDiscontinuity() {
  CRecordingStreamSink::MarkDiscontinuity();
  // The mark is kept apart from the gatherer's, so that the holder can compare the sample's flag
  // with an independent record.
  m_bNextDiscontinuity = true;
  m_gatherer.MarkDiscontinuity();
}

HRESULT CFuzzOutputSink::Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) {
  CRecordingStreamSink::Deliver(pData, cb, rtTime, bTimeValid);
  const ParseRun& run = *m_pRun;
  Require(run.p != nullptr, "a delivery outside ParseBuffer");
  Require(cb >= 0 && pData >= run.p && pData + cb <= run.p + run.cb, "a payload outside the bytes being parsed");
  // With a run at stream offset 4096, a payload 100 bytes into it gets offset 4196.
  const LONGLONG llOffset = run.llOffset + (pData - run.p);
  Require(cb == 0 || std::memcmp(pData, m_pStream->data() + llOffset, size_t(cb)) == 0,
          "a payload differs from the stream at its offset");
  // Recorded before Gather, because a batch filled there reaches ReceiveBatch within the call and
  // looks up this entry.
  m_deliveries.push_back(Delivery{llOffset, cb, rtTime, bTimeValid, m_bNextDiscontinuity});
  m_bNextDiscontinuity = false;

  Require(m_pAlloc != nullptr, "a delivery after the end of the run");
  const LONG cBefore = m_gatherer.Count();
  m_bGathering = true;
  const HRESULT hr = m_gatherer.Gather(m_pAlloc, pData, cb, rtTime, bTimeValid, kNoSeekBase);
  m_bGathering = false;
  Require(hr == S_OK, "no output sample over a pending byte");
  // One more sample than before means the new one sits at index cBefore. If a batch went out
  // during the call, that index no longer names it, and ReceiveBatch has looked at the pointers
  // instead.
  if (m_gatherer.Count() == cBefore + 1) {
    BYTE* pSampleData = nullptr;
    m_gatherer.Sample(cBefore)->GetPointer(&pSampleData);
    Require(pSampleData == pData, "an output sample that copied its payload");
  }
  return S_OK;
}

HRESULT CFuzzOutputSink::ReceiveBatch(IMediaSample** ppSamples, LONG cSamples) {
  Require(m_cSent + size_t(cSamples) <= m_deliveries.size(), "more samples handed on than delivered");
  // In the middle of a parse only a full batch goes; at its end, what is
  // gathered, never more than a batch.
  Require(cSamples > 0 && cSamples <= CSampleGatherer::kBatchSize, "a batch of no sample or of too many");
  Require(!m_bGathering || cSamples == CSampleGatherer::kBatchSize, "a batch handed on before it was full");
  for (LONG i = 0; i < cSamples; ++i) {
    const Delivery& d = m_deliveries[m_cSent++];
    BYTE* pData = nullptr;
    ppSamples[i]->GetPointer(&pData);
    Require(pData == m_pRun->p + (d.llOffset - m_pRun->llOffset) || m_pRun->p == nullptr,
            "the samples were handed on out of order");
    // Take takes over the sample's reference, so nothing is released here.
    m_pHolder->Take(ppSamples[i], d, kNoSeekBase);
  }
  return S_OK;
}

bool CFuzzOutputSink::GathersIn(const BYTE* p, LONG cb) const {
  for (LONG i = 0; i < m_gatherer.Count(); ++i) {
    BYTE* pData = nullptr;
    m_gatherer.Sample(i)->GetPointer(&pData);
    // HeldByte is also what Take uses, so gathered and kept samples are assigned to input buffers
    // alike.
    const BYTE* pHeld = HeldByte(pData, m_gatherer.Sample(i)->GetActualDataLength());
    if (pHeld >= p && pHeld < p + cb) return true;
  }
  return false;
}

}  // namespace qor_fuzz
