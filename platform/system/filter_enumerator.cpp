/*
 * Hands out a fixed list of filters through one cursor. m_position starts where the constructor is
 * told and stays between 0 and the list's size: Next and Skip move it forward, and Reset takes it
 * back to 0. Clone builds a second enumerator over the same list at the same position, with its
 * own filter references, so the two then advance independently.
 */
#include "platform/system/filter_enumerator.h"

#include <new>

CFilterEnumerator::CFilterEnumerator(const std::vector<IBaseFilter*>& filters, size_t position)
    : CUnknown(NAME("Filter enumerator"), nullptr), m_filters(filters), m_position(position) {
  for (IBaseFilter* pFilter : m_filters) pFilter->AddRef();
}

CFilterEnumerator::~CFilterEnumerator() {
  for (IBaseFilter* pFilter : m_filters) pFilter->Release();
}

STDMETHODIMP CFilterEnumerator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IEnumFilters) return GetInterface(static_cast<IEnumFilters*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFilterEnumerator::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  if (ppFilter == nullptr) return E_POINTER;
  // Without pcFetched the caller could not learn of a short count, so it may be left out only when
  // one filter is asked for.
  if (pcFetched == nullptr && cFilters != 1) return E_POINTER;
  ULONG fetched = 0;
  while (fetched < cFilters && m_position < m_filters.size()) {
    IBaseFilter* pFilter = m_filters[m_position++];
    pFilter->AddRef();
    ppFilter[fetched++] = pFilter;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cFilters ? S_OK : S_FALSE;
}

// Comparing with what is left keeps the cursor inside the list: with 3 filters and the cursor at
// 1, Skip(3) finds 2 left, moves to 3 and returns S_FALSE.
STDMETHODIMP CFilterEnumerator::Skip(ULONG cFilters) {
  size_t left = m_filters.size() - m_position;
  if (cFilters > left) {
    m_position = m_filters.size();
    return S_FALSE;
  }
  m_position += cFilters;
  return S_OK;
}

STDMETHODIMP CFilterEnumerator::Reset() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP CFilterEnumerator::Clone(IEnumFilters** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  CFilterEnumerator* pClone = new (std::nothrow) CFilterEnumerator(m_filters, m_position);
  if (pClone == nullptr) return E_OUTOFMEMORY;
  return pClone->NonDelegatingQueryInterface(IID_IEnumFilters, reinterpret_cast<void**>(ppEnum));
}
