// CSplitterOutputAllocator: the allocator of an output pin's samples. It owns
// no memory: each sample is made on demand over a payload that lies in an
// input buffer and holds that input buffer (the one holding its first byte;
// for an empty payload, the one holding the byte before it) until the sample
// is released. Because input buffers are handed out strictly in address
// order, holding the first buffer of a payload also keeps the buffer it runs
// on into from being reused.
#pragma once

#include "platform/base/base_allocator.h"

class CSequentialAllocator;

class CSplitterOutputAllocator : public CBaseAllocator {
 public:
  CSplitterOutputAllocator(CSequentialAllocator* pInput, HRESULT* phr);

  // A sample over cb bytes at pData (not copied), with one reference for the
  // caller; NULL when out of memory or when the payload lies in no input
  // buffer. An empty payload lies just after an input byte, in the buffer of
  // that byte.
  IMediaSample* CreateSample(const BYTE* pData, LONG cb);

  // The last release of a sample: its input buffer is released and the
  // sample destroyed.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pSample) override;

 protected:
  // There is nothing to free: samples are destroyed one by one.
  void Free() override {}

 private:
  CSequentialAllocator* const m_pInput;  // the filter's input allocator; no reference (see above)
};
