#include "platform/base/base_allocator.h"

#include "platform/base/auto_lock.h"
#include "sync_objects.h"

void CBaseAllocator::CSampleList::Add(CMediaSample* pSample) {
  pSample->m_pNext = m_List;
  m_List = pSample;
  m_nOnList++;
}

CMediaSample* CBaseAllocator::CSampleList::RemoveHead() {
  CMediaSample* pSample = m_List;
  if (pSample) {
    m_List = pSample->m_pNext;
    pSample->m_pNext = nullptr;
    m_nOnList--;
  }
  return pSample;
}

void CBaseAllocator::CSampleList::Remove(CMediaSample* pSample) {
  CMediaSample** link = &m_List;
  while (*link && *link != pSample) link = &(*link)->m_pNext;
  if (*link == nullptr) return;
  *link = pSample->m_pNext;
  pSample->m_pNext = nullptr;
  m_nOnList--;
}

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent,
                               BOOL fEnableReleaseCallback)
    : CUnknown(pName, pUnk), m_fEnableReleaseCallback(fEnableReleaseCallback) {
  if (bEvent) {
    m_hSem = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (m_hSem == nullptr && phr) *phr = E_OUTOFMEMORY;
  }
}

CBaseAllocator::~CBaseAllocator() {
  // A subclass decommits in its own destructor; Free is pure here.
  if (m_hSem) CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::Alloc() {
  if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
  return m_bChanged ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
  CAutoLock lock(this);
  *pActual = ALLOCATOR_PROPERTIES{};
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Buffers still out (a decommit in progress) keep the old block alive.
  if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
  // No alignment stated means byte alignment.
  LONG align = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
  if (align < 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  pActual->cBuffers = m_lCount = pRequest->cBuffers;
  pActual->cbBuffer = m_lSize = pRequest->cbBuffer;
  pActual->cbAlign = m_lAlignment = align;
  pActual->cbPrefix = m_lPrefix = pRequest->cbPrefix;
  m_bChanged = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (pProps == nullptr) return E_POINTER;
  CAutoLock lock(this);
  pProps->cBuffers = m_lCount;
  pProps->cbBuffer = m_lSize;
  pProps->cbAlign = m_lAlignment;
  pProps->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock lock(this);
  if (m_bCommitted) return S_OK;
  m_bCommitted = TRUE;
  if (m_bDecommitInProgress) {
    // Samples of the old commit are still out: the block they live in stays,
    // and so does the self-reference taken when it was built.
    m_bDecommitInProgress = FALSE;
    return S_OK;
  }
  HRESULT hr = Alloc();
  if (FAILED(hr)) {
    m_bCommitted = FALSE;
    return hr;
  }
  // Released when the decommit completes, so that samples handed out keep
  // their allocator alive.
  AddRef();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  bool release = false;
  {
    CAutoLock lock(this);
    if (!m_bCommitted) return S_OK;
    m_bCommitted = FALSE;
    if (m_lFree.GetCount() < m_lAllocated) {
      m_bDecommitInProgress = TRUE;  // completed by the last ReleaseBuffer
    } else {
      m_bDecommitInProgress = FALSE;
      Free();
      release = true;
    }
    // Waiters wake up and find the allocator decommitted.
    NotifySample();
  }
  if (release) Release();  // may delete this
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  CMediaSample* pSample = nullptr;
  for (;;) {
    {
      CAutoLock lock(this);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      pSample = m_lFree.RemoveHead();
      if (pSample == nullptr) {
        if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        SetWaiting();
      }
    }
    if (pSample) break;
    if (m_hSem == nullptr) return E_UNEXPECTED;  // built without the semaphore
    WaitForSingleObject(m_hSem, INFINITE);
  }
  pSample->m_cRef.store(1);
  *ppBuffer = pSample;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (pBuffer == nullptr) return E_POINTER;
  bool release = false;
  {
    CAutoLock lock(this);
    m_lFree.Add(static_cast<CMediaSample*>(pBuffer));
    NotifySample();
    if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
      release = true;
    }
  }
  if (release) Release();  // the commit's self-reference; may delete this
  return S_OK;
}

void CBaseAllocator::NotifySample() {
  if (m_lWaiting != 0 && m_hSem) {
    ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
    m_lWaiting = 0;
  }
}
