/*
 * Offers one media type and turns the caller's bytes into media samples for the connected pin, on
 * the calling thread. The buffer sizes agreed while connecting bound what can be sent later. Both
 * push methods copy into allocator buffers and drop their own references once the peer has
 * answered, and batches go out through the same path as samples made elsewhere.
 */
#include "tests/windows/push_output_pin.h"

#include <algorithm>
#include <cstring>

CPushOutputPin::CPushOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const CMediaType& type)
    : CBaseOutputPin(NAME("Push output"), pFilter, pLock, phr, L"Output"), m_type(type) {}

HRESULT CPushOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  // The major type is tested first so that an unset type matches nothing, not even another unset
  // one. S_FALSE passes SUCCEEDED, so a refusal shows only when compared with S_OK.
  return m_type.majortype != GUID_NULL && *pmt == m_type ? S_OK : S_FALSE;
}

HRESULT CPushOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (iPosition != 0 || m_type.majortype == GUID_NULL) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_type;
  return S_OK;
}

HRESULT CPushOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  if (pAlloc == nullptr || pRequest == nullptr) return E_POINTER;
  ALLOCATOR_PROPERTIES props = *pRequest;
  // Raises the peer's wishes but never lowers them: a request for 1 buffer of 100000 bytes becomes
  // 64 of 100000.
  props.cBuffers = std::max(props.cBuffers, kBuffers);
  props.cbBuffer = std::max(props.cbBuffer, kBufferSize);
  props.cbAlign = std::max<LONG>(props.cbAlign, 1);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&props, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= kBufferSize && actual.cBuffers >= kBuffers ? S_OK : E_FAIL;
}

IMediaSample* CPushOutputPin::MakeSample(const PushedSample& sample, HRESULT* phr) {
  if (sample.data.size() > static_cast<size_t>(kBufferSize)) {
    *phr = E_INVALIDARG;
    return nullptr;
  }
  IMediaSample* pSample = nullptr;
  *phr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
  if (FAILED(*phr)) return nullptr;
  BYTE* pb = nullptr;
  pSample->GetPointer(&pb);
  if (!sample.data.empty()) memcpy(pb, sample.data.data(), sample.data.size());
  pSample->SetActualDataLength(static_cast<LONG>(sample.data.size()));
  REFERENCE_TIME rtStart = sample.rtStart;
  REFERENCE_TIME rtStop = sample.rtStop;
  // Null pointers clear the times, since a recycled buffer may still carry those of its previous
  // use.
  pSample->SetTime(sample.bTimeValid ? &rtStart : nullptr, sample.bTimeValid ? &rtStop : nullptr);
  pSample->SetSyncPoint(sample.bSyncPoint);
  return pSample;
}

HRESULT CPushOutputPin::Push(const PushedSample& sample) {
  HRESULT hr = S_OK;
  IMediaSample* pSample = MakeSample(sample, &hr);
  if (pSample == nullptr) return hr;
  hr = Deliver(pSample);
  pSample->Release();
  return hr;
}

HRESULT CPushOutputPin::PushMultiple(const std::vector<PushedSample>& samples) {
  std::vector<IMediaSample*> made;
  HRESULT hr = S_OK;
  for (const PushedSample& s : samples) {
    IMediaSample* pSample = MakeSample(s, &hr);
    // The failure stays in hr, so nothing of an incomplete batch is delivered, yet the samples
    // already made are still released below.
    if (pSample == nullptr) break;
    made.push_back(pSample);
  }
  LONG processed = 0;
  if (SUCCEEDED(hr)) hr = Forward(made.data(), static_cast<LONG>(made.size()), &processed);
  for (IMediaSample* pSample : made) pSample->Release();
  return hr;
}

HRESULT CPushOutputPin::Forward(IMediaSample** ppSamples, LONG nSamples, LONG* pnProcessed) {
  *pnProcessed = 0;
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->ReceiveMultiple(ppSamples, nSamples, pnProcessed);
}
