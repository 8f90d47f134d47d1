// CFilterEnumerator: IEnumFilters over a snapshot of a graph's filters,
// taken when the enumerator is made; it holds a reference on each filter, so
// a filter removed from the graph meanwhile stays valid for the caller.
#pragma once

#include <vector>

#include "filter_interfaces.h"
#include "platform/base/unknown.h"

class CFilterEnumerator : public CUnknown, public IEnumFilters {
 public:
  // Takes a reference on every filter in the list.
  CFilterEnumerator(const std::vector<IBaseFilter*>& filters, size_t position = 0);
  ~CFilterEnumerator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cFilters) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumFilters** ppEnum) override;

 private:
  std::vector<IBaseFilter*> m_filters;  // one reference each
  size_t m_position;                    // index of the next filter handed out
};
