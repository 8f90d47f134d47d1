#include "platform/base/filter_setup.h"

#include "hresult.h"
#include "media_guids.h"

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister) {
  if (psetupdata == nullptr) return S_OK;
  if (pIFM2 == nullptr || psetupdata->clsID == nullptr) return E_POINTER;

  // Always remove the earlier registration first, so that a registration
  // never keeps pins or types of an older version of the filter.
  HRESULT hr = pIFM2->UnregisterFilter(nullptr, nullptr, *psetupdata->clsID);
  if (bRegister) {
    REGFILTER2 rf2;
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    hr = pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr, &CLSID_LegacyAmFilterCategory,
                               nullptr, &rf2);
  }
  // A filter that was not registered is what unregistering wants anyway.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  return hr;
}
