#include "splitter/splitter_output_allocator.h"

#include <new>

#include "splitter/sequential_allocator.h"

namespace {

// The base allocator's event for waiting buffers, and no release callback:
// samples come back through ReleaseBuffer.
constexpr BOOL kWaitEvent = TRUE;
constexpr BOOL kReleaseCallback = FALSE;

// The byte whose input buffer holds a payload of cb bytes at pData: its first
// byte, or for an empty payload the byte before it. An empty packet that ends
// the bytes parsed so far has its payload at the start of the next buffer,
// which is not handed out yet; a reference on it would put it on the free
// list twice when the sample goes.
const BYTE* AnchorOf(const BYTE* pData, LONG cb) { return cb > 0 ? pData : pData - 1; }

}  // namespace

CSplitterOutputAllocator::CSplitterOutputAllocator(CSequentialAllocator* pInput, HRESULT* phr)
    : CBaseAllocator(nullptr, nullptr, phr, kWaitEvent, kReleaseCallback), m_pInput(pInput) {}

CSplitterOutputAllocator::~CSplitterOutputAllocator() {
  // Every sample is back: each one out holds a reference on the allocator.
  DestroyList(m_pSpare);
  DestroyList(m_pReturned.exchange(nullptr, std::memory_order_acquire));
}

void CSplitterOutputAllocator::DestroyList(CMediaSample* pSample) {
  while (pSample) {
    CMediaSample* pNext = CSampleList::Next(pSample);
    delete pSample;
    pSample = pNext;
  }
}

CMediaSample* CSplitterOutputAllocator::TakeSpare() {
  // Only this thread takes from the returned list, and it takes all of it:
  // a sample cannot leave the list and come back between a look at the head
  // and the exchange, as it could if single samples were popped.
  if (m_pSpare == nullptr) m_pSpare = m_pReturned.exchange(nullptr, std::memory_order_acquire);
  CMediaSample* pSample = m_pSpare;
  if (pSample) m_pSpare = CSampleList::Next(pSample);
  return pSample;
}

IMediaSample* CSplitterOutputAllocator::CreateSample(const BYTE* pData, LONG cb) {
  // The input buffer is what keeps the payload's bytes valid; without one
  // the sample would point at memory nobody holds.
  IMediaSample* pInputSample = m_pInput ? m_pInput->SampleAt(AnchorOf(pData, cb)) : nullptr;
  if (pInputSample == nullptr) return nullptr;
  // Samples are read-only for downstream filters; the base type only wants
  // a writable pointer for its own bookkeeping.
  BYTE* pBuffer = const_cast<BYTE*>(pData);
  CMediaSample* pSample = TakeSpare();
  if (pSample) {
    // Its last release cleared its flags, times and type.
    if (FAILED(pSample->SetPointer(pBuffer, cb))) {
      CSampleList::SetNext(pSample, m_pSpare);
      m_pSpare = pSample;
      return nullptr;
    }
  } else {
    HRESULT hr = S_OK;
    pSample = new (std::nothrow) CMediaSample(nullptr, this, &hr, pBuffer, cb);
    if (pSample == nullptr) return nullptr;
    if (FAILED(hr)) {
      delete pSample;
      return nullptr;
    }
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
  IMediaSample* pInputSample = m_pInput->SampleAt(AnchorOf(pData, pSample->GetSize()));
  if (pInputSample) pInputSample->Release();
  auto* pReturned = static_cast<CMediaSample*>(pSample);
  CMediaSample* pHead = m_pReturned.load(std::memory_order_relaxed);
  do {
    CSampleList::SetNext(pReturned, pHead);
  } while (!m_pReturned.compare_exchange_weak(pHead, pReturned, std::memory_order_release,
                                              std::memory_order_relaxed));
  Release();  // the reference CreateSample took; may delete this
  return S_OK;
}
