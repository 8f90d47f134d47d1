/*
 * Connecting runs CheckConnect, which keeps the peer's IMemInputPin, and then CompleteConnect,
 * which agrees on an allocator with it. Active commits that allocator, after which samples are
 * taken with GetDeliveryBuffer and pushed with Deliver. Inactive decommits it and BreakConnect
 * releases both interfaces. End of stream, flushes and new segments go to the connected pin
 * itself, not through IMemInputPin.
 */
#include "platform/base/base_output_pin.h"

#include <new>

#include "platform/base/mem_allocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

// GetDeliveryBuffer depends on this commit, because a decommitted allocator hands out no samples.
HRESULT CBaseOutputPin::Active() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  m_bRunTimeError = FALSE;
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  IMemInputPin* pInput = nullptr;
  hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput));
  if (FAILED(hr)) return hr;
  // An earlier check may have left an interface here, so it is released before being replaced. The
  // reference from QueryInterface passes to m_pInputPin and is given back by BreakConnect or the
  // destructor.
  if (m_pInputPin) m_pInputPin->Release();
  m_pInputPin = pInput;
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    HRESULT hr = m_pAllocator->Decommit();
    // Returning here leaves both the allocator and the input pin in place, so the call can be
    // repeated.
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

// Tries the peer's allocator first and one of its own second. An allocator is accepted only when
// DecideBufferSize and the peer's NotifyAllocator both succeed. On success *ppAlloc carries one
// reference; on failure it is null. The old value of *ppAlloc is overwritten without a release, so
// it must hold no reference on entry.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  if (pPin == nullptr || ppAlloc == nullptr) return E_POINTER;
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES request{};
  // The result is ignored on purpose: CBaseInputPin, for one, answers E_NOTIMPL and writes
  // nothing.
  pPin->GetAllocatorRequirements(&request);  // a peer without requirements leaves zeros
  // An alignment of 1 accepts any address, while 0 is not a usable alignment.
  if (request.cbAlign == 0) request.cbAlign = 1;

  HRESULT hr = pPin->GetAllocator(ppAlloc);
  if (SUCCEEDED(hr) && *ppAlloc) {
    hr = DecideBufferSize(*ppAlloc, &request);
    if (SUCCEEDED(hr)) {
      hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  // The peer's allocator may have been obtained and then rejected, so its reference is dropped
  // before the second attempt reuses the pointer.
  if (*ppAlloc) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }

  // This overwrites the first attempt's error, so a caller sees only why the second one failed.
  hr = InitAllocator(ppAlloc);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*ppAlloc, &request);
    if (SUCCEEDED(hr)) {
      hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*ppAlloc) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  if (m_pAllocator == nullptr) return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  // The peer runs on the calling thread and its answer is passed on unchanged. S_FALSE from a
  // flushing peer therefore reaches the sender, which should compare with S_OK.
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  if (ppAlloc == nullptr) return E_POINTER;
  *ppAlloc = nullptr;
  HRESULT hr = S_OK;
  CMemAllocator* pAllocator = new (std::nothrow) CMemAllocator(NAME("Output pin allocator"), nullptr, &hr);
  if (pAllocator == nullptr) return E_OUTOFMEMORY;
  // Taken before hr is tested, so that on failure Release destroys the object.
  pAllocator->AddRef();
  if (FAILED(hr)) {
    pAllocator->Release();
    return hr;
  }
  *ppAlloc = pAllocator;
  return S_OK;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  // Copied once so that the null test and the call use the same pointer. The call is made
  // directly, without waiting for samples queued elsewhere.
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->NewSegment(tStart, tStop, dRate);
}

// These calls travel downstream and arrive at input pins. An output pin sends them through the
// Deliver methods, so receiving one is an error.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
