// CMemAllocator: an allocator whose buffers lie back to back in one block of
// memory (each buffer m_lPrefix bytes after the start of its aligned slot),
// with one CMediaSample per buffer. The block is kept across decommits and
// rebuilt only when the properties change.
#pragma once

#include "platform/base/base_allocator.h"

class CMemAllocator : public CBaseAllocator {
 public:
  CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CMemAllocator() override;

  // A new allocator with no outer unknown, for the class factory.
  static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  // Rounds the buffer size up so that prefix + buffer is a multiple of the
  // alignment; otherwise the base rules.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;

 protected:
  // Keeps the block for reuse; ReallyFree gives it back.
  void Free() override;
  // Builds the block and the samples, or keeps them when nothing changed.
  HRESULT Alloc() override;
  // Destroys the samples and the block; every sample must be free.
  void ReallyFree();

  LPBYTE m_pBuffer = nullptr;  // the block of all buffers; owned
};
