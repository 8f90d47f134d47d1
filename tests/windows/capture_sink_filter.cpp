/*
 * Wires one capturing pin into the base filter, sharing a single lock between them.
 */
#include "tests/windows/capture_sink_filter.h"

CCaptureSinkFilter::CCaptureSinkFilter(HRESULT* phr)
    : CBaseFilter(NAME("Capture sink"), nullptr, &m_lock, CLSID_QorCaptureSink, phr),
      m_pPin(new CCaptureInputPin(this, &m_lock, phr)) {}

// The pin is the last member declared, so it goes before the log and lock it uses.
CCaptureSinkFilter::~CCaptureSinkFilter() = default;

CBasePin* CCaptureSinkFilter::GetPin(int n) { return n == 0 ? m_pPin.get() : nullptr; }

HRESULT CCaptureSinkFilter::ConnectionType(CMediaType* pmt) const {
  if (!m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
  return pmt->Set(m_pPin->CurrentMediaType());
}
