// The filter mapper: the system's database of registered filters.
#pragma once

#include "com.h"
#include "setup_records.h"

// Monikers are not modelled: registration hands none out (NULL is passed).
struct IMoniker;
// words
struct IEnumMoniker;

struct IFilterMapper2 : public IUnknown {
  STDMETHOD(CreateCategory)(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) PURE;
  STDMETHOD(UnregisterFilter)(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) PURE;
  // dwVersion in prf2 tells which half of its union holds the pins: 1 for cPins and rgPins, 2 for
  // cPins2 and rgPins2.
  STDMETHOD(RegisterFilter)(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                            LPCOLESTR szInstance, const REGFILTER2* prf2) PURE;
  // cInputTypes and cOutputTypes count pairs of major type and subtype, so a count of 2 means four
  // GUIDs in the array. Filters whose merit is below dwMerit are left out.
  STDMETHOD(EnumMatchingFilters)(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                 BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                 const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                 BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                 const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) PURE;
};
