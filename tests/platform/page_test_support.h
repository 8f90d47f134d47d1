// A small property page on CBasePropertyPage, the objects it connects to and
// a page site, shared by the page and the property-frame tests. The module
// resources of this test binary (g_Resources) are defined in
// base_property_page_test.cpp.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/base_property_page.h"

namespace page_test {

constexpr int kDialogId = 300;
constexpr int kBrokenDialogId = 301;   // a control of an unknown class
constexpr int kMissingDialogId = 302;  // not in the resources
constexpr int kTitleId = 7;
constexpr int kMissingTitleId = 8;
constexpr int kListId = 1000;

// A page with one drop-down list, filled on activation, that records what
// the base asked of it.
class CTestPage : public CBasePropertyPage {
 public:
  explicit CTestPage(int dialogId = kDialogId, int titleId = kTitleId)
      : CBasePropertyPage(NAME("Test page"), nullptr, dialogId, titleId) {}
  ~CTestPage() override { SafeRelease(m_pObject); }

  HRESULT OnConnect(IUnknown* pUnknown) override {
    calls.push_back("connect");
    if (FAILED(connectResult)) return connectResult;
    m_pObject = pUnknown;
    m_pObject->AddRef();
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    calls.push_back("disconnect");
    if (m_pObject == nullptr) return E_UNEXPECTED;
    SafeRelease(m_pObject);
    return S_OK;
  }
  HRESULT OnActivate() override {
    calls.push_back("activate");
    hwndAtActivate = m_hwnd;
    HWND list = GetDlgItem(m_Dlg, kListId);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const wchar_t* names[] = {L"zero", L"one", L"two"};
    for (int i = 0; i < 3; ++i) SendMessageW(list, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(names[i]));
    SendMessageW(list, CB_SETCURSEL, 1, 0);
    return activateResult;
  }
  HRESULT OnDeactivate() override {
    calls.push_back("deactivate");
    countAtDeactivate = static_cast<int>(SendMessageW(GetDlgItem(m_Dlg, kListId), CB_GETCOUNT, 0, 0));
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    calls.push_back("apply");
    return applyResult;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_INITDIALOG) {
      calls.push_back("initdialog");
      dlgAtInit = m_Dlg;
      hwndAtInit = hwnd;
    }
    if (uMsg == WM_DESTROY) calls.push_back("destroy");
    if (uMsg == WM_COMMAND && LOWORD(wParam) == kListId) {
      INT index = static_cast<INT>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
      picks.emplace_back(HIWORD(wParam), index);
      return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
  }

  // What a page does when the user changes something Apply would store.
  void MakeDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
  }

  HWND Dialog() const { return m_hwnd; }
  HWND DialogFromInit() const { return m_Dlg; }
  IPropertyPageSite* Site() const { return m_pPageSite; }
  IUnknown* Object() const { return m_pObject; }
  BOOL ObjectSet() const { return m_bObjectSet; }

  std::vector<std::string> calls;            // the overrides, in the order called
  std::vector<std::pair<WORD, INT>> picks;   // (notification, current index) per list command
  HRESULT connectResult = S_OK;
  HRESULT activateResult = S_OK;
  HRESULT applyResult = S_OK;
  HWND dlgAtInit = nullptr;       // m_Dlg while WM_INITDIALOG was handled
  HWND hwndAtInit = nullptr;      // the window WM_INITDIALOG came for
  HWND hwndAtActivate = nullptr;  // m_hwnd when OnActivate ran
  int countAtDeactivate = -1;     // list entries OnDeactivate still saw

 private:
  IUnknown* m_pObject = nullptr;  // the connected object; one reference
};

// A reference-counted object with IPersist, and optionally a list of pages.
class CTestObject : public IPersist, public ISpecifyPropertyPages {
 public:
  std::vector<CLSID> pages;  // what GetPages names; empty: no ISpecifyPropertyPages
  std::atomic<LONG> refs{1};

  IUnknown* Unknown() { return static_cast<IPersist*>(this); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPersist) {
      *ppv = static_cast<IPersist*>(this);
    } else if (riid == IID_ISpecifyPropertyPages && !pages.empty()) {
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }  // lives on the stack
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    *pClassID = CLSID_NULL;
    return S_OK;
  }
  STDMETHODIMP GetPages(CAUUID* pPages) override {
    pPages->cElems = static_cast<ULONG>(pages.size());
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) pPages->pElems[i] = pages[i];
    return S_OK;
  }
};

// A page site that records status changes.
class CTestSite : public IPropertyPageSite {
 public:
  std::atomic<LONG> refs{1};
  std::vector<DWORD> changes;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  STDMETHODIMP OnStatusChange(DWORD dwFlags) override {
    changes.push_back(dwFlags);
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override {
    *pLocaleID = 0x0409;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
};

}  // namespace page_test
