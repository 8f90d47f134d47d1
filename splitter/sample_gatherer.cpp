/*
 * Holds one reference per sample in a fixed array until Send passes it on or Drop releases it.
 */
#include "splitter/sample_gatherer.h"

#include "splitter/splitter_output_allocator.h"

HRESULT CSampleGatherer::Gather(CSplitterOutputAllocator* pAlloc, const BYTE* pData, LONG cb, REFERENCE_TIME rtTime,
                                BOOL bTimeValid, REFERENCE_TIME rtSeekBase) {
  IMediaSample* pSample = pAlloc->CreateSample(pData, cb);
  if (pSample == nullptr) return E_OUTOFMEMORY;
  if (bTimeValid) {
    // Time 7000000 with base 5000000 gives 2000000 to 2000001; a time before the base gives a
    // negative start.
    REFERENCE_TIME rtStart = rtTime - rtSeekBase;
    REFERENCE_TIME rtStop = rtStart + 1;
    pSample->SetTime(&rtStart, &rtStop);
    pSample->SetSyncPoint(TRUE);
  }
  // A failed CreateSample returns before this, so the mark waits for the next sample.
  if (m_bNextDiscontinuity) {
    pSample->SetDiscontinuity(TRUE);
    m_bNextDiscontinuity = false;
  }
  pSample->SetActualDataLength(cb);
  m_gathered[m_cGathered++] = pSample;
  // Sending at kBatchSize keeps the next write inside m_gathered.
  return m_cGathered == kBatchSize ? Send() : S_OK;
}

HRESULT CSampleGatherer::Send() {
  if (m_cGathered == 0) return S_OK;
  const LONG cSamples = m_cGathered;
  // The receiver owns them now, delivered or not.
  m_cGathered = 0;
  return m_pReceiver->ReceiveBatch(m_gathered, cSamples);
}

void CSampleGatherer::Drop() {
  for (LONG i = 0; i < m_cGathered; ++i) m_gathered[i]->Release();
  m_cGathered = 0;
}
