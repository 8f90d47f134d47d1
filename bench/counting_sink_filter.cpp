#include "bench/counting_sink_filter.h"

#include "platform/base/auto_lock.h"

// A class id of the benchmarks' own; the filter is never registered.
static const GUID kClsidCountingSink = {0x6d1e52c4, 0x3f0b, 0x4b8e, {0x9a, 0x51, 0x27, 0xc3, 0x0e, 0x84, 0xd2, 0x19}};

CCountingSinkFilter::CCountingSinkFilter(HRESULT* phr)
    : CBaseFilter(NAME("Counting sink"), nullptr, &m_lock, kClsidCountingSink), m_pin(this, &m_lock, phr) {}

STDMETHODIMP CCountingSinkFilter::Pause() {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Pause();
  if (SUCCEEDED(hr)) m_pin.OnPaused();
  return hr;
}
