#include "platform/base/dll_setup.h"

#include "mapper_interfaces.h"
#include "media_guids.h"
#include "platform/base/dll_entry.h"
#include "platform/base/factory_template.h"
#include "platform/base/filter_setup.h"
#include "platform/base/server_registration.h"

namespace {

HRESULT RegisterAllServers(BOOL bRegister) {
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate* pT = &g_Templates[i];
    // Removing an entry that is not there is not a failure: unregistering
    // twice must succeed.
    HRESULT hr = bRegister ? QorWriteServerEntry(*pT->m_ClsID, pT->m_Name, g_hInst, "Both")
                           : QorRemoveServerEntry(*pT->m_ClsID);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RegisterAllFilters(BOOL bRegister) {
  CRegistrationApartment apartment;
  IFilterMapper2* pIFM2 = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&pIFM2));
  if (FAILED(hr)) return hr;
  for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
    const CFactoryTemplate* pT = &g_Templates[i];
    if (pT->m_pAMovieSetup_Filter != nullptr) hr = AMovieSetupRegisterFilter2(pT->m_pAMovieSetup_Filter, pIFM2, bRegister);
  }
  pIFM2->Release();
  return hr;
}

}  // namespace

STDAPI AMovieDllRegisterServer2(BOOL bRegister) {
  HRESULT hr = S_OK;
  if (bRegister) {
    hr = RegisterAllServers(TRUE);
    if (FAILED(hr)) return hr;
  }
  hr = RegisterAllFilters(bRegister);
  if (FAILED(hr)) return hr;
  if (!bRegister) hr = RegisterAllServers(FALSE);
  return FAILED(hr) ? hr : S_OK;
}
