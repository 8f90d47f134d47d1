#include "splitter/splitter_data_path.h"

#include "splitter/sequential_allocator.h"

HRESULT CSplitterDataPath::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  // A jump or a new run: the incomplete packet still pending came from
  // before it and must not be parsed together with these bytes. The buffer
  // the last bytes went into stays open: these may be its continuation.
  const bool bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  if (bDiscontinuity) (void)m_pAlloc->DropPending();
  HRESULT hr = m_pAlloc->AddSample(pSample);
  if (FAILED(hr)) return hr;
  LONG cbPending = 0;
  const BYTE* pData = m_pAlloc->GetPending(&cbPending);
  // The reader stamps each sample with the file offsets of its bytes: the
  // parser places the clocks it reads in the file's segments by them.
  LONGLONG llStart = 0;
  LONGLONG llStop = 0;
  if (pSample->GetMediaTime(&llStart, &llStop) == S_OK) {
    m_pParser->SetInputOffset(llStart - (cbPending - pSample->GetActualDataLength()), bDiscontinuity ? TRUE : FALSE);
  }
  LONG cbConsumed = 0;
  hr = m_pParser->ParseBuffer(pData, cbPending, &cbConsumed);
  if (hr != S_OK) return hr;
  // A failed consume means the unparsed tail could not be moved to the front
  // of the input block; going on would read stale bytes.
  hr = m_pAlloc->Consume(cbConsumed);
  if (FAILED(hr)) return hr;
  hr = m_pPins->SendBatches();
  return FAILED(hr) ? hr : S_OK;
}
