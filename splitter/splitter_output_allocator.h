// CSplitterOutputAllocator: the allocator of an output pin's samples. It owns
// no payload memory: each sample is made over a payload that lies in an
// input buffer and holds that input buffer (the one holding its first byte;
// for an empty payload, the one holding the byte before it) until the sample
// is released. Because input buffers are handed out strictly in address
// order, holding the first buffer of a payload also keeps the buffer it runs
// on into from being reused.
//
// The sample objects themselves are reused: a released sample goes onto a
// list of returned samples, from whichever thread releases it, without a
// lock; CreateSample takes the whole list at once when it has no spare
// sample left, and makes a new object only when none has come back. So the
// streaming path allocates nothing once as many samples exist as are out at
// the same time, and the pool is as large as that number, whatever the
// length of the stream. The pool is destroyed with the allocator.
#pragma once

#include <atomic>

#include "platform/base/base_allocator.h"

class CSequentialAllocator;

class CSplitterOutputAllocator : public CBaseAllocator {
 public:
  CSplitterOutputAllocator(CSequentialAllocator* pInput, HRESULT* phr);
  ~CSplitterOutputAllocator() override;

  // A sample over cb bytes at pData (not copied), with one reference for the
  // caller; NULL when out of memory or when the payload lies in no input
  // buffer. An empty payload lies just after an input byte, in the buffer of
  // that byte. Calls never overlap: the pin makes its samples on the
  // streaming thread, under the filter's receive lock.
  IMediaSample* CreateSample(const BYTE* pData, LONG cb);

  // The last release of a sample, on any thread: its input buffer is
  // released and the sample returned for reuse.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pSample) override;

 protected:
  // There is nothing to free at a decommit: the samples live in the pool
  // until the allocator goes.
  void Free() override {}

 private:
  // A returned sample for CreateSample, or NULL when none has come back.
  CMediaSample* TakeSpare();
  // Destroys the samples of a list linked through their free-list link.
  static void DestroyList(CMediaSample* pSample);

  CSequentialAllocator* const m_pInput;             // the filter's input allocator; no reference (see above)
  std::atomic<CMediaSample*> m_pReturned{nullptr};  // released samples not yet taken, newest first; owned
  CMediaSample* m_pSpare = nullptr;                 // samples CreateSample took from m_pReturned; owned, its own
};
