#include "splitter/splitter_output_allocator.h"

#include <new>

#include "splitter/sequential_allocator.h"

namespace {

// The base allocator's event for waiting buffers, and no release callback:
// samples come back through ReleaseBuffer.
constexpr BOOL kWaitEvent = TRUE;
constexpr BOOL kReleaseCallback = FALSE;

}  // namespace

CSplitterOutputAllocator::CSplitterOutputAllocator(CSequentialAllocator* pInput, HRESULT* phr)
    : CBaseAllocator(nullptr, nullptr, phr, kWaitEvent, kReleaseCallback), m_pInput(pInput) {}

IMediaSample* CSplitterOutputAllocator::CreateSample(const BYTE* pData, LONG cb) {
  // The input buffer is what keeps the payload's bytes valid; without one
  // the sample would point at memory nobody holds.
  IMediaSample* pInputSample = m_pInput ? m_pInput->SampleAt(pData) : nullptr;
  if (pInputSample == nullptr) return nullptr;
  HRESULT hr = S_OK;
  // Samples are read-only for downstream filters; the base type only wants
  // a writable pointer for its own bookkeeping.
  CMediaSample* pSample = new (std::nothrow) CMediaSample(nullptr, this, &hr, const_cast<BYTE*>(pData), cb);
  if (pSample == nullptr) return nullptr;
  if (FAILED(hr)) {
    delete pSample;
    return nullptr;
  }
  pInputSample->AddRef();
  pSample->AddRef();
  AddRef();
  return pSample;
}

STDMETHODIMP CSplitterOutputAllocator::ReleaseBuffer(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  BYTE* pData = nullptr;
  pSample->GetPointer(&pData);
  IMediaSample* pInputSample = m_pInput->SampleAt(pData);
  if (pInputSample) pInputSample->Release();
  delete static_cast<CMediaSample*>(pSample);
  Release();  // the reference CreateSample took; may delete this
  return S_OK;
}
