// CFuzzInputAllocator: the splitter's input allocator for the single-threaded
// data-path fuzzer. Nothing else runs, so a GetBuffer that waited would wait
// for ever: before each one (the pull reader's, and those of the wrap inside
// Consume) that hands out a whole buffer (not the rest of an open one) it
// asks its taker to make the buffer about to be handed out free,
// and tells it which buffer went out. Its free list is readable, so that the
// fuzzer can account for every buffer after each step.
#pragma once

#include "platform/base/auto_lock.h"
#include "splitter/sequential_allocator.h"

namespace qor_fuzz {

class CFuzzInputAllocator : public CSequentialAllocator {
 public:
  // Who frees the buffer before it is taken and checks it after.
  class CTaker {
   public:
    // The buffer starting at pBuffer is handed out next: make it free.
    virtual void BeforeTake(const BYTE* pBuffer) = 0;
    // pBuffer was handed out.
    virtual void Taken(IMediaSample* pBuffer) = 0;

   protected:
    ~CTaker() = default;
  };

  explicit CFuzzInputAllocator(HRESULT* phr) : CSequentialAllocator(nullptr, phr) {}

  // pTaker is borrowed and outlives every GetBuffer; NULL for none.
  void SetTaker(CTaker* pTaker) { m_pTaker = pTaker; }

  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override {
    // The rest of an open buffer is the allocator's already: nothing to free.
    if (m_pTaker && !ContinuesNext()) m_pTaker->BeforeTake(NextBuffer());
    const HRESULT hr = CSequentialAllocator::GetBuffer(ppBuffer, pStartTime, pEndTime, dwFlags);
    if (hr == S_OK && m_pTaker) m_pTaker->Taken(*ppBuffer);
    return hr;
  }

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

 private:
  CTaker* m_pTaker = nullptr;  // frees and checks taken buffers; borrowed
};

}  // namespace qor_fuzz
