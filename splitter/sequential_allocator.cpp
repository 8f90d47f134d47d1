#include "splitter/sequential_allocator.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/base/auto_lock.h"
#include "sync_objects.h"

CSequentialAllocator::CSequentialAllocator(LPUNKNOWN pUnk, HRESULT* phr)
    : CMemAllocator(NAME("CSequential Allocator"), pUnk, phr) {}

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
    // With nothing pending the run starts again at this buffer. Bytes become
    // pending only on this (the streaming) thread, after it has the buffer.
    if (m_lPending == 0) m_pReadPos = pData;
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

STDMETHODIMP CSequentialAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  for (;;) {
    {
      CAutoLock lock(this);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      CMediaSample* pSample = TakeNextBuffer();
      if (pSample) {
        pSample->AddRef();  // from 0: the one reference of a sample handed out
        *ppBuffer = pSample;
        return S_OK;
      }
      // Someone else may be waiting for a buffer that is free now; let every
      // waiter look again before this one waits.
      if (m_lFree.GetCount() != 0) NotifySample();
      SetWaiting();
    }
    if (m_hSem == nullptr) return E_UNEXPECTED;
    WaitForSingleObject(m_hSem, INFINITE);
  }
}

HRESULT CSequentialAllocator::AddSample(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  const LONG cb = pSample->GetActualDataLength();
  if (cb == 0) return S_FALSE;
  BYTE* pData = nullptr;
  if (FAILED(pSample->GetPointer(&pData))) return E_INVALIDARG;
  if (cb < 0 || m_pBase == nullptr || pData != m_pReadPos + m_lPending) return E_INVALIDARG;
  if (static_cast<LONGLONG>(m_pReadPos - m_pBase) + m_lPending + cb > static_cast<LONGLONG>(m_lCount) * m_lSize) {
    return E_INVALIDARG;
  }
  pSample->AddRef();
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
  // Nothing pending: the read position lies on a boundary inside the block
  // and stays there. Writing nothing here lets a reset overlap GetBuffer.
  if (m_lPending == 0) return S_OK;

  const LONG i = BufferNumber(m_pReadPos);
  m_pReadPos += cb;
  LONG e = BufferNumber(m_pReadPos);
  m_lPending -= cb;
  if (m_lPending == 0 && (m_pReadPos - m_pBase) % m_lSize != 0) {
    // The rest of this buffer will never be filled: the next data starts in
    // the next buffer.
    ++e;
    m_pReadPos = BufferStart(e);
  }
  for (LONG n = i; n < e; ++n) DropBuffer(n);
  CloseGap();

  HRESULT hr = S_OK;
  if (m_pReadPos + m_lPending == BlockEnd()) hr = Wrap();
  CheckRun();
  return hr;
}

HRESULT CSequentialAllocator::ConsumeAll() { return Consume(m_lPending); }

void CSequentialAllocator::CloseGap() {
  const LONGLONG llEnd = static_cast<LONGLONG>(m_pReadPos - m_pBase) + m_lPending;
  const LONG cbGap = static_cast<LONG>((m_lSize - llEnd % m_lSize) % m_lSize);
  if (m_lPending == 0 || cbGap == 0) return;
  // The bytes before the tail are consumed, and output samples may point
  // into them; the tail only moves forward, into the free end of its buffer.
  const LONG first = BufferNumber(m_pReadPos);
  std::memmove(m_pReadPos + cbGap, m_pReadPos, static_cast<size_t>(m_lPending));
  m_pReadPos += cbGap;
  for (LONG n = first; n < BufferNumber(m_pReadPos); ++n) DropBuffer(n);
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
  // With nothing pending, the read position is the start of the buffer whose
  // data comes next, never the end of the block (the wrap moves it).
  assert(m_lPending != 0 || (m_pReadPos < BlockEnd() && (m_pReadPos - m_pBase) % m_lSize == 0));
}
