/*
 * Turns each call on the input pin into a CaptureRecord and hands it to the owning sink filter's
 * log. Samples pass the base class first and are recorded only if accepted, while flush and
 * segment notices are recorded first and then forwarded.
 */
#include "tests/windows/capture_input_pin.h"

#include "tests/windows/capture_sink_filter.h"

CCaptureInputPin::CCaptureInputPin(CCaptureSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NAME("Capture input"), pFilter, pLock, phr, L"Input"), m_pSink(pFilter) {}

HRESULT CCaptureInputPin::CheckMediaType(const CMediaType* pmt) { return pmt != nullptr ? S_OK : E_POINTER; }

STDMETHODIMP CCaptureInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // S_FALSE counts as a refusal here too, so the log holds no sample the base class did not answer
  // with S_OK.
  if (hr != S_OK) return hr;
  m_pSink->Record(CCaptureLog::OfSample(pSample));
  return S_OK;
}

STDMETHODIMP CCaptureInputPin::EndOfStream() {
  CaptureRecord record;
  record.kind = CaptureRecord::kEndOfStream;
  m_pSink->Record(std::move(record));
  return S_OK;
}

STDMETHODIMP CCaptureInputPin::BeginFlush() {
  CaptureRecord record;
  record.kind = CaptureRecord::kBeginFlush;
  // Recording before the base call keeps the notice in the log whatever the base class answers.
  m_pSink->Record(std::move(record));
  return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CCaptureInputPin::EndFlush() {
  CaptureRecord record;
  record.kind = CaptureRecord::kEndFlush;
  m_pSink->Record(std::move(record));
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CCaptureInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CaptureRecord record;
  record.kind = CaptureRecord::kNewSegment;
  // Only the start and stop are kept; the rate goes to the base class alone.
  record.rtStart = tStart;
  record.rtStop = tStop;
  m_pSink->Record(std::move(record));
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}
