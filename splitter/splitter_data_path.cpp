#include "splitter/splitter_data_path.h"

#include "splitter/sequential_allocator.h"

HRESULT CSplitterDataPath::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  // A jump or a new run: the incomplete packet still pending came from
  // before it and must not be parsed together with these bytes. The buffer
  // the last bytes went into stays open: these may be its continuation.
  if (pSample->IsDiscontinuity() == S_OK) (void)m_pAlloc->DropPending();
  HRESULT hr = m_pAlloc->AddSample(pSample);
  if (FAILED(hr)) return hr;
  LONG cbPending = 0;
  const BYTE* pData = m_pAlloc->GetPending(&cbPending);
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
