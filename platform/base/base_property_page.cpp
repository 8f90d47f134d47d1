#include "platform/base/base_property_page.h"

#include <cwchar>

#include "platform/base/dll_entry.h"
#include "platform/base/module_resources.h"
#include "system_services.h"

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk),
      m_bDirty(FALSE),
      m_TitleId(TitleId),
      m_DialogId(DialogId),
      m_hwnd(nullptr),
      m_Dlg(nullptr),
      m_pPageSite(nullptr),
      m_bObjectSet(FALSE) {}

CBasePropertyPage::~CBasePropertyPage() {
  // A frame that let go of the page without deactivating it: the dialog
  // must not call into the object being destroyed.
  if (m_hwnd != nullptr) {
    SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
    DestroyWindow(m_hwnd);
  }
  SafeRelease(m_pPageSite);
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBasePropertyPage::OnConnect(IUnknown*) { return S_OK; }

HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }

HRESULT CBasePropertyPage::OnActivate() { return S_OK; }

HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }

HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) {
  // Not handled: the dialog's default handling applies.
  return FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page = nullptr;
  if (uMsg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (page == nullptr) return TRUE;
    // Activate learns the handle only when creation returns; the page's own
    // WM_INITDIALOG handling may already need it.
    page->m_Dlg = hwnd;
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages before WM_INITDIALOG, or after the page let go of its dialog.
  if (page == nullptr) return FALSE;
  return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite) {
  if (pPageSite != nullptr) {
    if (m_pPageSite != nullptr) return E_UNEXPECTED;
    m_pPageSite = pPageSite;
    m_pPageSite->AddRef();
    return S_OK;
  }
  if (m_pPageSite == nullptr) return E_UNEXPECTED;
  SafeRelease(m_pPageSite);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL) {
  if (prect == nullptr) return E_POINTER;
  if (m_hwnd != nullptr) return E_UNEXPECTED;  // already active
  // The dialog and the title are the module's own resources, found through
  // the module's handle as a window system finds them.
  HRESULT hr = QorCreateModuleDialog(g_hInst, m_DialogId, hwndParent, DialogProc, reinterpret_cast<LPARAM>(this),
                                     &m_hwnd);
  if (FAILED(hr)) {
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return hr;
  }
  hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return hr;
  }
  Move(prect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_Dlg = nullptr;
  return S_OK;
}

HRESULT CBasePropertyPage::GetDialogSize(SIZE* pSize) {
  HWND measure = nullptr;
  HRESULT hr = QorCreateModuleDialog(g_hInst, m_DialogId, GetDesktopWindow(), nullptr, 0, &measure);
  if (FAILED(hr)) return hr;
  RECT rc = {0, 0, 0, 0};
  GetClientRect(measure, &rc);
  DestroyWindow(measure);
  pSize->cx = rc.right - rc.left;
  pSize->cy = rc.bottom - rc.top;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo) {
  if (pPageInfo == nullptr) return E_POINTER;
  SIZE size = {0, 0};
  HRESULT hr = GetDialogSize(&size);
  if (FAILED(hr)) return hr;

  // The title travels as task memory the frame frees; a missing string
  // gives an empty title.
  LPCWSTR title = nullptr;
  INT length = LoadStringW(g_hInst, static_cast<UINT>(m_TitleId), reinterpret_cast<LPWSTR>(&title), 0);
  if (title == nullptr) length = 0;
  LPOLESTR copy = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  if (length > 0) std::wmemcpy(copy, title, static_cast<size_t>(length));
  copy[length] = L'\0';

  pPageInfo->cb = sizeof(PROPPAGEINFO);
  pPageInfo->pszTitle = copy;
  pPageInfo->size = size;
  pPageInfo->pszDocString = nullptr;
  pPageInfo->pszHelpFile = nullptr;
  pPageInfo->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk) {
  if (cObjects == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  if (ppUnk == nullptr) return E_POINTER;
  if (ppUnk[0] == nullptr) return E_INVALIDARG;
  // A second connection without a disconnect would leave the page holding
  // two objects it releases once.
  if (m_bObjectSet) return E_UNEXPECTED;
  HRESULT hr = OnConnect(ppUnk[0]);
  if (SUCCEEDED(hr)) m_bObjectSet = TRUE;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<INT>(nCmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect) {
  if (prect == nullptr) return E_POINTER;
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || m_pPageSite == nullptr) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;  // nothing to store
  HRESULT hr = OnApplyChanges();
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG*) { return E_NOTIMPL; }
