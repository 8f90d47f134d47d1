/*
 * An upstream pin first settles the allocator through GetAllocator and NotifyAllocator, then
 * pushes samples into Receive. Receive asks CheckStreaming for permission, records the sample in
 * m_SampleProps and checks a type change, but leaves the data itself alone. A refused type sets
 * the run-time error flag, which turns later samples away until Inactive or EndFlush clears it.
 */
#include "platform/base/base_input_pin.h"

#include <new>

#include "event_codes.h"
#include "platform/base/auto_lock.h"
#include "platform/base/mem_allocator.h"

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_SampleProps.pMediaType) DeleteMediaType(m_SampleProps.pMediaType);
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = FALSE;
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  m_bFlushing = FALSE;
  return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    // If the decommit fails the allocator is kept, so BreakConnect can be tried again. Without an
    // allocator there is nothing to undo and the answer is S_OK.
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() {
  // The order of the tests decides which answer wins: a pin that is both flushing and in error
  // returns S_FALSE, not VFW_E_RUNTIME_ERROR.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  // The allocator made here is kept, so later calls return the same one until NotifyAllocator
  // replaces it or BreakConnect drops it.
  if (m_pAllocator == nullptr) {
    HRESULT hr = S_OK;
    CMemAllocator* pAllocator = new (std::nothrow) CMemAllocator(NAME("Input pin allocator"), nullptr, &hr);
    if (pAllocator == nullptr) return E_OUTOFMEMORY;
    pAllocator->AddRef();
    if (FAILED(hr)) {
      // This gives back the only reference. m_pAllocator is still null, so the next call tries
      // again.
      pAllocator->Release();
      return hr;
    }
    m_pAllocator = pAllocator;
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (pAllocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The upstream pin often hands back the allocator it got from GetAllocator. Taking the new
  // reference before releasing the old one keeps that object alive.
  pAllocator->AddRef();
  IMemAllocator* pOld = m_pAllocator;
  m_pAllocator = pAllocator;
  if (pOld) pOld->Release();
  // m_bReadOnly is a BYTE, so a nonzero BOOL such as 256 would be cut to 0 if stored directly.
  m_bReadOnly = bReadOnly ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // S_FALSE while flushing is a success code, so this compares with S_OK where FAILED would let
  // the sample through.
  if (hr != S_OK) return hr;

  // The previous sample's type is owned here and must be freed before the reset below overwrites
  // its pointer.
  if (m_SampleProps.pMediaType) DeleteMediaType(m_SampleProps.pMediaType);
  m_SampleProps = AM_SAMPLE2_PROPERTIES{};
  m_SampleProps.cbData = sizeof(AM_SAMPLE2_PROPERTIES);
  m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
  DWORD flags = 0;
  if (pSample->IsDiscontinuity() == S_OK) flags |= AM_SAMPLE_DATADISCONTINUITY;
  if (pSample->IsPreroll() == S_OK) flags |= AM_SAMPLE_PREROLL;
  if (pSample->IsSyncPoint() == S_OK) flags |= AM_SAMPLE_SPLICEPOINT;
  hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
  // S_OK means both times are valid. Another success code means only the start is, and a failure
  // sets neither flag.
  if (hr == S_OK) {
    flags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
  } else if (SUCCEEDED(hr)) {
    flags |= AM_SAMPLE_TIMEVALID;
  }
  if (pSample->GetMediaType(&m_SampleProps.pMediaType) == S_OK) flags |= AM_SAMPLE_TYPECHANGED;
  m_SampleProps.dwSampleFlags = flags;
  // The buffer still belongs to the sample and no reference is taken, so pbBuffer is usable only
  // as long as the sample is held.
  pSample->GetPointer(&m_SampleProps.pbBuffer);
  m_SampleProps.lActual = pSample->GetActualDataLength();
  m_SampleProps.cbBuffer = pSample->GetSize();

  if (!(flags & AM_SAMPLE_TYPECHANGED)) return S_OK;
  // A change of type in mid-stream must still be one this pin accepts.
  HRESULT hrCopy = S_OK;
  CMediaType type(*m_SampleProps.pMediaType, &hrCopy);
  // A type that could not be copied is treated like one that was refused.
  if (SUCCEEDED(hrCopy) && CheckMediaType(&type) == S_OK) return S_OK;
  // Set before the end of stream and the event go out, so a sample arriving meanwhile is already
  // refused.
  m_bRunTimeError = TRUE;
  EndOfStream();
  m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
  return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (pSamples == nullptr || nSamplesProcessed == nullptr) return E_POINTER;
  *nSamplesProcessed = 0;
  HRESULT hr = S_OK;
  // If the third of five samples gets S_FALSE, the count is 2 and S_FALSE is returned. With
  // nSamples at 0 the result is S_OK and a count of 0.
  for (LONG i = 0; i < nSamples; ++i) {
    hr = Receive(pSamples[i]);
    if (hr != S_OK) break;
    (*nSamplesProcessed)++;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  int pins = m_pFilter->GetPinCount();
  int outputs = 0;
  for (int i = 0; i < pins; ++i) {
    CBasePin* pPin = m_pFilter->GetPin(i);
    if (pPin == nullptr) continue;
    PIN_DIRECTION dir;
    if (FAILED(pPin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
    // Counted before the connection is looked at, so a filter whose only output is unconnected
    // answers S_FALSE.
    outputs++;
    IPin* pPeer = nullptr;
    if (FAILED(pPin->ConnectedTo(&pPeer)) || pPeer == nullptr) continue;
    IMemInputPin* pInput = nullptr;
    HRESULT hr = pPeer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput));
    pPeer->Release();
    // A peer that is not a push input may do anything, blocking included.
    if (FAILED(hr) || pInput == nullptr) return S_OK;
    hr = pInput->ReceiveCanBlock();
    pInput->Release();
    // Only a clear S_FALSE lets the search go on; an error from the peer counts as possibly
    // blocking.
    if (hr != S_FALSE) return S_OK;
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = FALSE;
  m_bRunTimeError = FALSE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return S_OK; }
