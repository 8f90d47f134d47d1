// CRelayInputPin: the input of a CRelayFilter. It accepts any type (the
// relay's output then offers the same one), and hands every sample and
// notice to the filter.
#pragma once

#include "platform/base/base_input_pin.h"

class CRelayFilter;

class CRelayInputPin : public CBaseInputPin {
 public:
  CRelayInputPin(CRelayFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  CRelayFilter* const m_pRelay;  // the filter that owns this pin
};
