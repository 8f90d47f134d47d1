/*
 * Offers filter registration as a COM object that holds no registrations itself. CreateCategory,
 * RegisterFilter and UnregisterFilter pass their arguments to the single CFilterRegistry, so what
 * they store outlives the mapper that was used. Searching is not offered here: EnumMatchingFilters
 * returns E_NOTIMPL.
 */
#include "platform/system/filter_mapper.h"

#include <new>

#include "platform/system/filter_registry.h"

CFilterMapper::CFilterMapper() : CUnknown(NAME("Filter mapper"), nullptr) {}

STDMETHODIMP CFilterMapper::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFilterMapper::CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) {
  return CFilterRegistry::Instance().CreateCategory(clsidCategory, dwCategoryMerit, Description);
}

STDMETHODIMP CFilterMapper::UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) {
  return CFilterRegistry::Instance().Unregister(Filter, pclsidCategory, szInstance);
}

STDMETHODIMP CFilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                           const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                           const REGFILTER2* prf2) {
  // Monikers are not modelled; a caller that asks for one gets none.
  if (ppMoniker) *ppMoniker = nullptr;
  // A missing name is refused here and so never reaches the registry's journal. A missing prf2 is
  // passed on, and the registry refuses it and records the failed call.
  if (Name == nullptr) return E_POINTER;
  return CFilterRegistry::Instance().Register(clsidFilter, Name, pclsidCategory, szInstance, prf2);
}

STDMETHODIMP CFilterMapper::EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD,
                                                const GUID*, const REGPINMEDIUM*, const CLSID*, BOOL, BOOL,
                                                DWORD, const GUID*, const REGPINMEDIUM*, const CLSID*) {
  // Nothing in this system builds graphs by searching the mapper; hosts
  // read registrations through the registry's query functions instead.
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

// The extra reference covers the query: if riid is not supported, the release below destroys the
// mapper and *ppv stays NULL; otherwise the caller's reference is the only one left.
extern "C" HRESULT QorCreateFilterMapper(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CFilterMapper* mapper = new (std::nothrow) CFilterMapper;
  if (mapper == nullptr) return E_OUTOFMEMORY;
  mapper->NonDelegatingAddRef();
  HRESULT hr = mapper->NonDelegatingQueryInterface(riid, ppv);
  mapper->NonDelegatingRelease();
  return hr;
}
