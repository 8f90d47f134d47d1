#include "platform/base/mem_allocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

#include "platform/base/auto_lock.h"

namespace {

// Blocks start on a page boundary, as the system's virtual memory gives them,
// or on the requested alignment if that is larger.
constexpr size_t kBlockAlignment = 4096;

// A block of at least one byte on a power-of-two alignment; null when memory
// runs out. The C run time of Windows has no posix_memalign, and its aligned
// blocks need a free function of their own.
void* AllocateAligned(size_t alignment, size_t size) {
#ifdef _WIN32
  return _aligned_malloc(size, alignment);
#else
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
#endif
}

void FreeAligned(void* block) {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseAllocator(pName, pUnk, phr) {}

CMemAllocator::~CMemAllocator() {
  Decommit();
  ReallyFree();
}

CUnknown* CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* p = new (std::nothrow) CMemAllocator(NAME("CMemAllocator"), pUnk, phr);
  if (p == nullptr && phr) *phr = E_OUTOFMEMORY;
  return p;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
  CAutoLock lock(this);
  ALLOCATOR_PROPERTIES request = *pRequest;
  LONG align = request.cbAlign == 0 ? 1 : request.cbAlign;
  if (align > 0 && (align & (align - 1)) == 0 && request.cbBuffer >= 0 && request.cbPrefix >= 0) {
    LONGLONG slot = static_cast<LONGLONG>(request.cbBuffer) + request.cbPrefix;
    LONGLONG rounded = (slot + align - 1) / align * align;
    if (rounded - request.cbPrefix <= 0x7FFFFFFF) request.cbBuffer = static_cast<LONG>(rounded - request.cbPrefix);
  }
  return CBaseAllocator::SetProperties(&request, pActual);
}

void CMemAllocator::Free() {}

HRESULT CMemAllocator::Alloc() {
  CAutoLock lock(this);
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE && m_pBuffer) return S_OK;  // same properties: keep the block

  ReallyFree();
  if (m_lSize < 0 || m_lPrefix < 0 || m_lCount < 0) return E_OUTOFMEMORY;
  LONGLONG slot = static_cast<LONGLONG>(m_lSize) + m_lPrefix;
  if (m_lAlignment > 1) slot = (slot + m_lAlignment - 1) / m_lAlignment * m_lAlignment;
  LONGLONG total = slot * m_lCount;
  if (total > 0x7FFFFFFF) return E_OUTOFMEMORY;

  size_t alignment = static_cast<size_t>(m_lAlignment) > kBlockAlignment ? m_lAlignment : kBlockAlignment;
  void* block = AllocateAligned(alignment, total > 0 ? static_cast<size_t>(total) : 1);
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memset(block, 0, static_cast<size_t>(total));
  m_pBuffer = static_cast<LPBYTE>(block);

  for (LPBYTE next = m_pBuffer; m_lAllocated < m_lCount; m_lAllocated++, next += slot) {
    HRESULT hrSample = S_OK;
    CMediaSample* pSample =
        new (std::nothrow) CMediaSample(NAME("Memory sample"), this, &hrSample, next + m_lPrefix, m_lSize);
    if (pSample == nullptr) return E_OUTOFMEMORY;
    m_lFree.Add(pSample);
  }
  m_bChanged = FALSE;
  return S_OK;
}

void CMemAllocator::ReallyFree() {
  while (CMediaSample* pSample = m_lFree.RemoveHead()) delete pSample;
  m_lAllocated = 0;
  FreeAligned(m_pBuffer);
  m_pBuffer = nullptr;
}
