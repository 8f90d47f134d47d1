// CFuzzInputAllocator: the splitter's input allocator with its free list
// readable, so that the single-threaded data-path fuzzer can tell, before a
// call that would wait for a buffer, whether that buffer is free, and can
// account for every buffer after each step.
#pragma once

#include "platform/base/auto_lock.h"
#include "splitter/sequential_allocator.h"

namespace qor_fuzz {

class CFuzzInputAllocator : public CSequentialAllocator {
 public:
  explicit CFuzzInputAllocator(HRESULT* phr) : CSequentialAllocator(nullptr, phr) {}

  // Whether the buffer whose sample is pBuffer is on the free list.
  bool IsFree(IMediaSample* pBuffer) {
    CAutoLock lock(this);
    for (CMediaSample* p = m_lFree.Head(); p; p = CSampleList::Next(p)) {
      if (p == pBuffer) return true;
    }
    return false;
  }
  LONG FreeCount() {
    CAutoLock lock(this);
    return m_lFree.GetCount();
  }
  // Threads waiting in GetBuffer; never more than zero here.
  LONG Waiting() {
    CAutoLock lock(this);
    return m_lWaiting;
  }
};

}  // namespace qor_fuzz
