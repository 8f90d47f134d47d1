#include "splitter/sequential_allocator.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/base/auto_lock.h"
#include "sync_objects.h"

CSequentialAllocator::CSequentialAllocator(LPUNKNOWN pUnk, HRESULT* phr)
    : CMemAllocator(NAME("CSequential Allocator"), pUnk, phr) {
  HRESULT hr = S_OK;
  m_pContinuation.reset(new (std::nothrow) CMediaSample(NAME("Continuation"), this, &hr));
  if (phr != nullptr && SUCCEEDED(*phr) && !m_pContinuation) *phr = E_OUTOFMEMORY;
}

// The index goes first; CMemAllocator's destructor then decommits and frees
// the block. No sample is out by now: each would hold the commit's reference.
CSequentialAllocator::~CSequentialAllocator() { m_apIndex.reset(); }

HRESULT CSequentialAllocator::Alloc() {
  CAutoLock lock(this);
  // Pending bytes keep their buffers out, and Alloc runs only when all are free.
  assert(m_lPending == 0);
  // Buffer numbers are offsets divided by the size: the buffers must lie
  // exactly size bytes apart, or the index would be filled out of bounds.
  if (m_lPrefix != 0 || (m_lAlignment > 0 && m_lSize % m_lAlignment != 0)) return VFW_E_BADALIGN;

  m_apIndex.reset();
  const size_t cEntries = m_lCount > 0 ? static_cast<size_t>(m_lCount) : 0;
  m_apIndex.reset(new (std::nothrow) CMediaSample*[cEntries]());
  if (!m_apIndex) return E_OUTOFMEMORY;

  HRESULT hr = CMemAllocator::Alloc();
  if (hr == S_OK) {
    // Every buffer is on the free list here, in no particular order.
    m_pBase = nullptr;
    for (CMediaSample* p = m_lFree.Head(); p; p = CSampleList::Next(p)) {
      BYTE* pData = nullptr;
      p->GetPointer(&pData);
      if (m_pBase == nullptr || reinterpret_cast<uintptr_t>(pData) < reinterpret_cast<uintptr_t>(m_pBase)) {
        m_pBase = pData;
      }
    }
    for (CMediaSample* p = m_lFree.Head(); p; p = CSampleList::Next(p)) {
      BYTE* pData = nullptr;
      p->GetPointer(&pData);
      const LONG n = BufferNumber(pData);
      assert(n >= 0 && n < m_lCount && m_apIndex[n] == nullptr);
      if (n >= 0 && n < m_lCount) m_apIndex[n] = p;
    }
  } else {
    m_pBase = nullptr;  // the old block may be gone; SampleAt finds nothing
  }
  m_pNextBuffer = m_pBase;
  m_pReadPos = m_pBase;
  return hr;
}

CMediaSample* CSequentialAllocator::TakeNextBuffer() {
  assert(CritCheckIn(this));
  for (CMediaSample* p = m_lFree.Head(); p; p = CSampleList::Next(p)) {
    BYTE* pData = nullptr;
    p->GetPointer(&pData);
    if (pData != m_pNextBuffer) continue;
    m_lFree.Remove(p);
    // With nothing pending and no buffer open the run starts again at this
    // buffer. Bytes become pending only on this (the streaming) thread,
    // after it has the buffer.
    if (m_lPending == 0 && !IsBufferOpen()) m_pReadPos = pData;
    m_pNextBuffer += m_lSize;
    if (m_pNextBuffer == BlockEnd()) m_pNextBuffer = m_pBase;
    return p;
  }
  return nullptr;
}

BYTE* CSequentialAllocator::NextBuffer() {
  CAutoLock lock(this);
  return m_pNextBuffer;
}

bool CSequentialAllocator::ContinuesNext() {
  CAutoLock lock(this);
  return m_pContinuation && m_lContinued < 0 && IsBufferOpen();
}

STDMETHODIMP CSequentialAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                                             DWORD dwFlags) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  {
    CAutoLock lock(this);
    if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
    IMediaSample* pContinuation = TakeContinuation();
    if (pContinuation) {
      *ppBuffer = pContinuation;
      return S_OK;
    }
  }
  return GetNextBuffer(ppBuffer, (dwFlags & AM_GBF_NOWAIT) != 0);
}

HRESULT CSequentialAllocator::GetNextBuffer(IMediaSample** ppBuffer, bool bNoWait) {
  *ppBuffer = nullptr;
  bool bWaiting = false;  // this call is counted among the waiters
  for (;;) {
    {
      CAutoLock lock(this);
      CMediaSample* pSample = m_bCommitted ? TakeNextBuffer() : nullptr;
      if (!m_bCommitted || pSample) {
        if (bWaiting) --m_cBufferWaiters;
        if (!pSample) return VFW_E_NOT_COMMITTED;
        pSample->AddRef();  // from 0: the one reference of a sample handed out
        *ppBuffer = pSample;
        return S_OK;
      }
      // Someone else may be waiting for a buffer that is free now; let every
      // waiter look again before this one waits.
      if (m_lFree.GetCount() != 0) NotifySample();
      if (bNoWait) return VFW_E_TIMEOUT;
      if (m_hSem == nullptr) {
        if (bWaiting) --m_cBufferWaiters;
        return E_UNEXPECTED;
      }
      SetWaiting();
      if (!bWaiting) {
        bWaiting = true;
        ++m_cBufferWaiters;
        ++m_cBufferWaits;
      }
    }
    WaitForSingleObject(m_hSem, INFINITE);
  }
}

void CSequentialAllocator::GetWaitStatus(BOOL* pbWaiting, LONG* pcWaits) {
  CAutoLock lock(this);
  if (pbWaiting) *pbWaiting = m_cBufferWaiters > 0 ? TRUE : FALSE;
  if (pcWaits) *pcWaits = m_cBufferWaits;
}

bool CSequentialAllocator::IsBufferOpen() const {
  if (m_pBase == nullptr || m_lSize <= 0) return false;
  return (static_cast<LONGLONG>(m_pReadPos - m_pBase) + m_lPending) % m_lSize != 0;
}

IMediaSample* CSequentialAllocator::TakeContinuation() {
  assert(CritCheckIn(this));
  if (!m_pContinuation || m_lContinued >= 0 || !IsBufferOpen()) return nullptr;
  BYTE* pFill = m_pReadPos + m_lPending;
  const LONG n = BufferNumber(pFill);
  if (n < 0 || n >= m_lCount || m_apIndex[n] == nullptr) return nullptr;
  // The buffer is held by the allocator while it is open; the continuation
  // holds it as well, so that its bytes stay valid whatever a reset does
  // while the continuation is out.
  m_apIndex[n]->AddRef();
  m_lContinued = n;
  m_pContinuation->SetPointer(pFill, static_cast<LONG>(BufferStart(n + 1) - pFill));
  m_pContinuation->AddRef();  // from 0
  return m_pContinuation.get();
}

STDMETHODIMP CSequentialAllocator::ReleaseBuffer(IMediaSample* pSample) {
  if (pSample == nullptr || pSample != m_pContinuation.get()) return CMemAllocator::ReleaseBuffer(pSample);
  IMediaSample* pBuffer = nullptr;
  {
    CAutoLock lock(this);
    if (m_lContinued >= 0 && m_lContinued < m_lCount) pBuffer = m_apIndex[m_lContinued];
    m_lContinued = -1;
  }
  // Last: the buffer's release may complete a decommit and let the
  // allocator go.
  if (pBuffer) pBuffer->Release();
  return S_OK;
}

HRESULT CSequentialAllocator::AddSample(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  const LONG cb = pSample->GetActualDataLength();
  if (cb == 0) return S_FALSE;
  BYTE* pData = nullptr;
  if (FAILED(pSample->GetPointer(&pData))) return E_INVALIDARG;
  if (cb < 0 || m_pBase == nullptr || pData != m_pReadPos + m_lPending || pData >= BlockEnd()) return E_INVALIDARG;
  const LONG n = BufferNumber(pData);
  if (cb > BufferStart(n + 1) - pData || m_apIndex[n] == nullptr) return E_INVALIDARG;
  // A buffer that is open already carries the allocator's reference; a new
  // one gets it now.
  if (!IsBufferOpen()) m_apIndex[n]->AddRef();
  m_lPending += cb;
  CheckRun();
  return S_OK;
}

BYTE* CSequentialAllocator::GetPending(LONG* pcbPending) const {
  if (pcbPending) *pcbPending = m_lPending;
  return m_pReadPos;
}

HRESULT CSequentialAllocator::Consume(LONG cb) {
  if (cb < 0 || cb > m_lPending) return E_INVALIDARG;
  // Nothing pending: the read position lies on a boundary inside the block,
  // or in an open buffer, and stays there. Writing nothing here lets a
  // reset overlap GetBuffer.
  if (m_lPending == 0) return S_OK;

  const LONG i = BufferNumber(m_pReadPos);
  m_pReadPos += cb;
  LONG e = BufferNumber(m_pReadPos);
  m_lPending -= cb;
  // Buffers the read position has passed go; the one it stands in stays
  // while it is open (bytes will follow in it) or holds pending bytes.
  for (LONG n = i; n < e; ++n) DropBuffer(n);

  HRESULT hr = S_OK;
  if (m_pReadPos + m_lPending == BlockEnd()) hr = Wrap();
  CheckRun();
  return hr;
}

HRESULT CSequentialAllocator::DropPending() { return Consume(m_lPending); }

HRESULT CSequentialAllocator::ConsumeAll() {
  (void)Consume(m_lPending);
  CloseOpenBuffer();
  return S_OK;
}

void CSequentialAllocator::CloseOpenBuffer() {
  // Called with nothing pending: the open buffer holds only consumed bytes.
  // Under the lock: a reset may overlap the first GetBuffer of a run, which
  // sets the read position when no buffer is open.
  LONG n = -1;
  {
    CAutoLock lock(this);
    if (m_lPending != 0 || !IsBufferOpen()) return;
    n = BufferNumber(m_pReadPos);
    m_pReadPos = BufferStart(n + 1);
    if (m_pReadPos == BlockEnd()) m_pReadPos = m_pBase;
    CheckRun();
  }
  // Outside the lock: the last reference may complete a decommit, which
  // lets the allocator go.
  DropBuffer(n);
}

HRESULT CSequentialAllocator::Wrap() {
  if (m_lPending == 0) {
    m_pReadPos = m_pBase;
    CAutoLock lock(this);
    m_pNextBuffer = m_pBase;
    return S_OK;
  }

  const LONG k = static_cast<LONG>((static_cast<LONGLONG>(m_lSize) + m_lPending - 1) / m_lSize);
  const LONG first = BufferNumber(m_pReadPos);
  const LONGLONG llTailEnd = static_cast<LONGLONG>(m_pReadPos - m_pBase) + m_lPending;
  const LONG last = static_cast<LONG>(llTailEnd / m_lSize - (llTailEnd % m_lSize == 0 ? 1 : 0));
  // The tail's own buffers cannot be among those it moves into: the wait for
  // them would never end.
  if (k > first) return VFW_E_BUFFER_OVERFLOW;
  {
    CAutoLock lock(this);
    // GetBuffer wrapped to the start when it handed out the last buffer.
    if (m_pNextBuffer != m_pBase) return E_UNEXPECTED;
  }

  // Buffers 0 to k - 1, each waited for until downstream has released it.
  // Each keeps the reference GetBuffer gives it until the read position
  // passes it, like a delivered buffer.
  for (LONG n = 0; n < k; ++n) {
    IMediaSample* pSample = nullptr;
    // Through GetBuffer, which a driver may watch; with the run ending at
    // the end of the block no buffer is open, so it hands out whole ones.
    const HRESULT hr = GetBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
      // Give back what was taken, so that the tail can be wrapped or dropped
      // later and the buffers do not stay out for ever.
      for (LONG t = 0; t < n; ++t) DropBuffer(t);
      CAutoLock lock(this);
      m_pNextBuffer = m_pBase;
      return hr;
    }
    assert(pSample == m_apIndex[n]);
  }

  BYTE* pTarget = BufferStart(k) - m_lPending;
  std::memmove(pTarget, m_pReadPos, static_cast<size_t>(m_lPending));
  m_pReadPos = pTarget;
  for (LONG n = first; n <= last; ++n) DropBuffer(n);
  return S_OK;
}

IMediaSample* CSequentialAllocator::SampleAt(const BYTE* p) const {
  if (!m_apIndex || m_pBase == nullptr || m_lSize <= 0) return nullptr;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = reinterpret_cast<uintptr_t>(m_pBase);
  if (a < base) return nullptr;
  const uintptr_t n = (a - base) / static_cast<uintptr_t>(m_lSize);
  if (n >= static_cast<uintptr_t>(m_lCount)) return nullptr;
  return m_apIndex[n];
}

void CSequentialAllocator::DropBuffer(LONG n) {
  assert(n >= 0 && n < m_lCount && m_apIndex[n] != nullptr);
  if (n >= 0 && n < m_lCount && m_apIndex[n]) m_apIndex[n]->Release();
}

LONG CSequentialAllocator::BufferNumber(const BYTE* p) const {
  return static_cast<LONG>((p - m_pBase) / m_lSize);
}

void CSequentialAllocator::CheckRun() const {
  assert(m_lPending >= 0);
  assert(m_pReadPos >= m_pBase && m_pReadPos + m_lPending <= BlockEnd());
  // With nothing pending, the read position is where the next data goes:
  // inside an open buffer or the start of the next one, never the end of
  // the block (the wrap moves it).
  assert(m_lPending != 0 || m_pReadPos < BlockEnd());
}
