/*
 * Passes upstream's calls on to the relay filter. Samples and end of stream get through only when
 * CheckStreaming answers S_OK, and any other answer goes straight back; the flush calls skip that
 * check.
 */
#include "tests/windows/relay_input_pin.h"

#include "tests/windows/relay_filter.h"

CRelayInputPin::CRelayInputPin(CRelayFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NAME("Relay input"), pFilter, pLock, phr, L"Input"), m_pRelay(pFilter) {}

HRESULT CRelayInputPin::CheckMediaType(const CMediaType* pmt) { return pmt != nullptr ? S_OK : E_POINTER; }

HRESULT CRelayInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (SUCCEEDED(hr)) m_pRelay->OnConnected(m_mt);
  return hr;
}

STDMETHODIMP CRelayInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  LONG processed = 0;
  return m_pRelay->Relay(&pSample, 1, false, &processed);
}

// The count is zeroed before the streaming check, so a refused batch reports none processed.
STDMETHODIMP CRelayInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (pSamples == nullptr || nSamplesProcessed == nullptr) return E_POINTER;
  *nSamplesProcessed = 0;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pRelay->Relay(pSamples, nSamples, true, nSamplesProcessed);
}

STDMETHODIMP CRelayInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pRelay->OnEndOfStream();
}

STDMETHODIMP CRelayInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pRelay->OnBeginFlush();
}

// The reverse order of BeginFlush: the filter resets its framer and ends the flush downstream
// before the base class ends it on this pin. The filter's answer is the one returned.
STDMETHODIMP CRelayInputPin::EndFlush() {
  HRESULT hr = m_pRelay->OnEndFlush();
  CBaseInputPin::EndFlush();
  return hr;
}
