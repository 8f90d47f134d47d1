// The site a headless property frame gives each of its pages.
#pragma once

#include <atomic>

#include "property_page_interfaces.h"

// Told by the site when its page reports a change of status.
class IPageStatusListener {
 public:
  virtual void OnPageStatusChange(DWORD dwFlags) = 0;

 protected:
  ~IPageStatusListener() = default;
};

class CPropertyPageSite : public IPropertyPageSite {
 public:
  explicit CPropertyPageSite(IPageStatusListener* pListener);

  // The frame is closing: later status changes go nowhere. A page may keep
  // its site longer than the frame lives.
  void Detach() { m_pListener.store(nullptr); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP OnStatusChange(DWORD dwFlags) override;
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override;
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override;
  STDMETHODIMP TranslateAccelerator(MSG* pMsg) override;

 private:
  virtual ~CPropertyPageSite() = default;

  std::atomic<LONG> m_cRef{1};                     // the creator's reference
  std::atomic<IPageStatusListener*> m_pListener;   // the frame; not counted
};
