/*
 * Describes one buffer of media data with its length, times, flags and an optional type change,
 * shared among holders by reference count. m_dwFlags tells which stored values count: setters
 * raise or clear a bit, and getters test it before they read the value. The last Release does not
 * delete the sample; it strips the state of this use and gives the sample back to its allocator,
 * which may hand it out again.
 */
#include "platform/base/media_sample.h"

#include "platform/base/base_allocator.h"
#include "platform/base/media_type.h"

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(pAllocator) {
  // phr is written only on failure, so an error already stored there survives.
  if (length < 0 && phr) *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMediaSample || riid == IID_IUnknown) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  // acq_rel makes what other holders wrote before their Release visible to the thread that drops
  // the last reference.
  LONG remaining = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    // Nobody else holds the sample now: clean it for its next use before the
    // allocator sees it, since the allocator may hand it out at once.
    if (m_dwFlags & Sample_TypeChanged) SetMediaType(nullptr);
    // This also voids both pairs of times, since GetTime and GetMediaTime test their bits first.
    // The buffer pointer and data length stay as last set.
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_pAllocator->ReleaseBuffer(this);  // may delete this
  }
  // Only the local may be used here: the sample may be gone, or in use again with a new count.
  return static_cast<ULONG>(remaining);
}

HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
  if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = ptr;
  m_cbBuffer = cBytes;
  // The whole new buffer counts as data until SetActualDataLength says less.
  m_lActual = cBytes;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
  if (!(m_dwFlags & Sample_TimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = m_Start;
  if (!(m_dwFlags & Sample_StopValid)) {
    // Callers that always read a stop time get one just after the start.
    *pTimeEnd = m_Start + 1;
    // A success code, so SUCCEEDED holds: a start of 1000 without a stop yields 1000 and 1001.
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeEnd = m_End;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr) {
    // A stop has no meaning without a start, so both bits go and pTimeEnd is ignored.
    m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
    return S_OK;
  }
  m_Start = *pTimeStart;
  m_dwFlags |= Sample_TimeValid;
  if (pTimeEnd == nullptr) {
    m_dwFlags &= ~Sample_StopValid;
  } else {
    m_End = *pTimeEnd;
    m_dwFlags |= Sample_StopValid;
  }
  return S_OK;
}

// S_FALSE is a success code too, so callers must compare with S_OK; SUCCEEDED is true for either
// answer. IsPreroll and IsDiscontinuity answer the same way.
STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
  if (bIsSyncPoint) {
    m_dwFlags |= Sample_SyncPoint;
  } else {
    m_dwFlags &= ~Sample_SyncPoint;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll) {
  if (bIsPreroll) {
    m_dwFlags |= Sample_Preroll;
  } else {
    m_dwFlags &= ~Sample_Preroll;
  }
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lLen) {
  // A refused length leaves the old one in force.
  if (lLen < 0 || lLen > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = lLen;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (ppMediaType == nullptr) return E_POINTER;
  if (!(m_dwFlags & Sample_TypeChanged)) {
    *ppMediaType = nullptr;
    return S_FALSE;
  }
  *ppMediaType = CreateMediaType(m_pMediaType);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  // The bit falls with the freed type and returns only after a successful copy, so GetMediaType
  // does not copy from a null pointer.
  m_dwFlags &= ~Sample_TypeChanged;
  if (pMediaType == nullptr) return S_OK;
  m_pMediaType = CreateMediaType(pMediaType);
  if (m_pMediaType == nullptr) return E_OUTOFMEMORY;
  m_dwFlags |= Sample_TypeChanged;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() { return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
  if (bDiscontinuity) {
    m_dwFlags |= Sample_Discontinuity;
  } else {
    m_dwFlags &= ~Sample_Discontinuity;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
  if (!(m_dwFlags & Sample_MediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = m_MediaStart;
  *pTimeEnd = m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (pTimeStart == nullptr) {
    m_dwFlags &= ~Sample_MediaTimeValid;
    return S_OK;
  }
  // Unlike in SetTime, a start needs an end here. Checking before anything is stored keeps the
  // earlier pair intact.
  if (pTimeEnd == nullptr) return E_POINTER;
  m_MediaStart = *pTimeStart;
  m_MediaEnd = *pTimeEnd;
  m_dwFlags |= Sample_MediaTimeValid;
  return S_OK;
}
