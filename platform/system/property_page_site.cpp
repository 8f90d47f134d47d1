/*
 * Lets a property page report status changes to its frame without keeping that frame alive.
 * OnStatusChange passes the flags to the listener until Detach clears the pointer, and still
 * answers S_OK afterwards. The site counts its own references and deletes itself at zero.
 */
#include "platform/system/property_page_site.h"

namespace {

constexpr LCID kUsEnglish = 0x0409;

}  // namespace

CPropertyPageSite::CPropertyPageSite(IPageStatusListener* pListener) : m_pListener(pListener) {}

STDMETHODIMP CPropertyPageSite::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPropertyPageSite::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

STDMETHODIMP_(ULONG) CPropertyPageSite::Release() {
  // fetch_sub returns the old count, so 1 gives 0 here; the local keeps the result usable after
  // the delete.
  LONG remaining = m_cRef.fetch_sub(1) - 1;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

STDMETHODIMP CPropertyPageSite::OnStatusChange(DWORD dwFlags) {
  if (IPageStatusListener* listener = m_pListener.load()) listener->OnPageStatusChange(dwFlags);
  return S_OK;
}

STDMETHODIMP CPropertyPageSite::GetLocaleID(LCID* pLocaleID) {
  if (pLocaleID == nullptr) return E_POINTER;
  *pLocaleID = kUsEnglish;
  return S_OK;
}

STDMETHODIMP CPropertyPageSite::GetPageContainer(IUnknown** ppUnk) {
  if (ppUnk != nullptr) *ppUnk = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CPropertyPageSite::TranslateAccelerator(MSG*) { return E_NOTIMPL; }
