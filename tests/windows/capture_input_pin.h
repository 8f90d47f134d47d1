// CCaptureInputPin: the input of a CCaptureSinkFilter. Accepts any media
// type, copies every sample it is given and records every notice; the
// samples go back to their allocator at once.
#pragma once

#include "platform/base/base_input_pin.h"

class CCaptureSinkFilter;

class CCaptureInputPin : public CBaseInputPin {
 public:
  CCaptureInputPin(CCaptureSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;

  STDMETHODIMP Receive(IMediaSample* pSample) override;
  // Never blocks: the sink copies and returns.
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 private:
  CCaptureSinkFilter* const m_pSink;  // the filter that owns this pin
};
