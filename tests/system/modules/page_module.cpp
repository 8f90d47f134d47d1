// An in-process server module with a property page, built like a product
// module: its dialog and title live in the module's own resources and the
// page is written with the window system's 8-bit names, as a page for
// Windows would be.
#include <cstdio>
#include <new>

#include "module_services.h"
#include "modules/page_module_interface.h"
#include "platform/base/base_property_page.h"
#include "platform/base/dll_setup.h"
#include "platform/base/factory_template.h"
#include "platform/base/unknown.h"

namespace {

// Serves two COM classes: an object that names one property page, and that page. A host asks the
// object for its pages, creates the page through the class table and connects it to the object,
// which the page accepts by its class id. Activation fills the list, and each later pick is
// written to the status line. The page finds its dialog and title by the two ids it passes to its
// base class, so these must match the resource tables.
constexpr int kDialogId = 101;
constexpr int kTitleId = 1;

const DLGITEMTEMPLATEDESC kItems[] = {
    {0, 0, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 62, 20, 112, 60, QOR_PICK_PAGE_LIST,
     L"ComboBox", nullptr},
    {0, 0, SS_LEFT | WS_VISIBLE, 7, 40, 120, 10, QOR_PICK_PAGE_STATUS, L"Static", L"nothing picked"},
};
// The closing 2 counts the entries of kItems and must change with them.
const DLGTEMPLATEDESC kDialog = {
    0, WS_EX_TRANSPARENT, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 180, 60, nullptr, 8, 400, FALSE, 1,
    L"MS Sans Serif", kItems, 2};
const DIALOGRESOURCE kDialogs[] = {{kDialogId, &kDialog}};
const STRINGRESOURCE kStrings[] = {{kTitleId, QOR_PICK_PAGE_TITLE}};

class CPageOwner : public CUnknown, public ISpecifyPropertyPages, public IPersist {
 public:
  CPageOwner(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(NAME("Page owner"), pUnk, phr) {}

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = CLSID_QorPageOwner;
    return S_OK;
  }

  STDMETHODIMP GetPages(CAUUID* pPages) override {
    if (pPages == nullptr) return E_POINTER;
    pPages->cElems = 1;
    // The caller frees the array with CoTaskMemFree, so it has to come from the COM task
    // allocator.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pPages->pElems == nullptr) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_QorPickPage;
    return S_OK;
  }
};

class CPickPage : public CBasePropertyPage {
 public:
  CPickPage(LPUNKNOWN pUnk, HRESULT*) : CBasePropertyPage(NAME("Pick page"), pUnk, kDialogId, kTitleId) {}

  HRESULT OnConnect(IUnknown* pUnknown) override {
    // Only the module's own object.
    IPersist* persist = nullptr;
    if (FAILED(pUnknown->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)))) return E_NOINTERFACE;
    // Preset so that a GetClassID that fails without writing leaves an id that does not match, and
    // the object is refused.
    CLSID clsid = CLSID_NULL;
    persist->GetClassID(&clsid);
    if (clsid != CLSID_QorPageOwner) {
      persist->Release();
      return E_NOINTERFACE;
    }
    // Keeps the reference QueryInterface gave; OnDisconnect or the destructor gives it back.
    m_pOwner = persist;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    if (m_pOwner == nullptr) return E_UNEXPECTED;
    SafeRelease(m_pOwner);
    return S_OK;
  }
  HRESULT OnActivate() override {
    HWND list = GetDlgItem(m_Dlg, QOR_PICK_PAGE_LIST);
    // Without the reset a second activation would append to the old entries, giving six names
    // instead of three.
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    const char* names[] = {"alpha", "beta", "gamma"};
    // CB_INSERTSTRING places each name at the given index and, unlike CB_ADDSTRING, ignores the
    // list's CBS_SORT style.
    for (int i = 0; i < 3; ++i) SendMessage(list, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(names[i]));
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_COMMAND && LOWORD(wParam) == QOR_PICK_PAGE_LIST) {
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        // For a control's notification lParam is the control's window. The index counts from zero,
        // so picking "gamma" shows "picked 2".
        LRESULT index = SendMessage(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
        char status[32];
        std::snprintf(status, sizeof(status), "picked %d", static_cast<int>(index));
        SetDlgItemText(m_Dlg, QOR_PICK_PAGE_STATUS, status);
      }
      return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
  }

 private:
  // Covers a page destroyed while still connected.
  ~CPickPage() override { SafeRelease(m_pOwner); }

  IPersist* m_pOwner = nullptr;  // the connected object; one reference
};

template <class T>
CUnknown* CALLBACK Create(LPUNKNOWN pUnk, HRESULT* phr) {
  // With nothrow, a failed allocation becomes an HRESULT instead of an exception crossing the COM
  // boundary.
  CUnknown* object = new (std::nothrow) T(pUnk, phr);
  if (object == nullptr) *phr = E_OUTOFMEMORY;
  return object;
}

}  // namespace

// Each count belongs to the table before it and is kept by hand.
const MODULERESOURCES g_Resources = {kDialogs, 1, kStrings, 1};

CFactoryTemplate g_Templates[] = {
    {L"Qor Page Owner", &CLSID_QorPageOwner, Create<CPageOwner>, nullptr, nullptr},
    {QOR_PICK_PAGE_TITLE, &CLSID_QorPickPage, Create<CPickPage>, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
