#include "host/sinks/file_sink_filter.h"

#include <new>

CFileSinkFilter::CFileSinkFilter(HRESULT* phr) : CBaseFilter(NAME("File sink"), nullptr, &m_lock, GUID_NULL) {
  m_pPin.reset(new (std::nothrow) CFileSinkPin(this, &m_lock, &m_writer, phr));
  if (!m_pPin && phr) *phr = E_OUTOFMEMORY;
}

// The pin goes before the writer it uses.
CFileSinkFilter::~CFileSinkFilter() { m_pPin.reset(); }
