/*
 * Builds the filter around its one output pin, which shares the filter's lock and its construction
 * result.
 */
#include "tests/windows/push_source_filter.h"

CPushSourceFilter::CPushSourceFilter(const CMediaType& type, HRESULT* phr)
    : CBaseFilter(NAME("Push source"), nullptr, &m_lock, CLSID_QorPushSource, phr),
      m_pPin(new CPushOutputPin(this, &m_lock, phr, type)) {}

CPushSourceFilter::~CPushSourceFilter() = default;

CBasePin* CPushSourceFilter::GetPin(int n) { return n == 0 ? m_pPin.get() : nullptr; }
