/*
 * Hosts an object's property pages in a windowless-screen version of the usual property dialog,
 * driven by method calls. QorCreatePropertyFrame runs Open, which asks the object for its page
 * ids, creates and connects the pages, sizes the frame window to them and shows the first. After
 * that SelectPage activates pages on demand, PickListItem acts on the current one, and Apply
 * commits the dirty ones. Pages report changes through their sites to OnPageStatusChange. Close
 * undoes it all, in reverse order, and also runs on the last Release.
 */
#include "platform/system/property_frame.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/system/headless_ui.h"
#include "platform/system/property_page_site.h"

namespace {

// Margin around the page area and the height of the button row, in pixels.
constexpr INT kMargin = 7;
constexpr INT kButtonWidth = 75;
constexpr INT kButtonHeight = 23;

// The frame window: a captioned top-level dialog with no controls of its
// own; buttons and pages are added once the pages' sizes are known.
constexpr DLGTEMPLATEDESC kFrameTemplate = {
    0, WS_EX_CONTROLPARENT, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0, 0, 0, 0, nullptr, 8, 400, FALSE, 1, L"MS Shell Dlg", nullptr, 0};

// Copying an entry copies bare pointers without touching reference counts. The copy in m_pages is
// the one that owns them, and Close is where they are released.
struct FramePage {
  CLSID clsid = CLSID_NULL;
  IPropertyPage* page = nullptr;        // one reference held until Close
  CPropertyPageSite* site = nullptr;    // one reference held until Close
  std::wstring title;                   // from GetPageInfo
  SIZE size = {0, 0};                   // from GetPageInfo
  HRESULT connect = E_UNEXPECTED;       // SetObjects' answer
  HWND window = nullptr;                // the page's dialog while active
};

// Reference counted and created with one reference. The listener base is private, so only the
// class itself can pass the frame on as a listener, which Open does for each site.
class CPropertyFrame : public IHeadlessPropertyFrame, private IPageStatusListener {
 public:
  CPropertyFrame() = default;

  // A failure may leave pages, sites or the window behind in the members; the caller must release
  // the frame to clean them up.
  HRESULT Open(HWND hwndOwner, LPCOLESTR caption, IUnknown* pObject, LPFNCREATEPROPERTYPAGE pfnCreate,
               void* pContext);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // IUnknown is the one interface answered here; asking for another gives E_NOINTERFACE.
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG remaining = m_cRef.fetch_sub(1) - 1;
    if (remaining == 0) {
      // Close does nothing the second time, so a caller may close the frame early and release it
      // later.
      Close();
      delete this;
    }
    return static_cast<ULONG>(remaining);
  }

  STDMETHODIMP_(ULONG) GetPageCount() override { return static_cast<ULONG>(m_pages.size()); }
  STDMETHODIMP GetPage(ULONG iPage, IPropertyPage** ppPage) override;
  STDMETHODIMP GetPageClsid(ULONG iPage, CLSID* pClsid) override;
  STDMETHODIMP GetPageTitle(ULONG iPage, LPCWSTR* ppszTitle) override;
  STDMETHODIMP GetPageSize(ULONG iPage, SIZE* pSize) override;
  STDMETHODIMP GetConnectResult(ULONG iPage, HRESULT* phrConnect) override;
  STDMETHODIMP SelectPage(ULONG iPage) override;
  STDMETHODIMP_(ULONG) GetCurrentPage() override { return m_current; }
  STDMETHODIMP_(HWND) GetFrameWindow() override { return m_hwnd; }
  STDMETHODIMP_(HWND) GetPageWindow(ULONG iPage) override {
    return iPage < m_pages.size() && !m_closed ? m_pages[iPage].window : nullptr;
  }
  STDMETHODIMP PickListItem(INT idControl, INT index) override;
  STDMETHODIMP Apply() override;
  STDMETHODIMP GetStatusChanges(DWORD* pdwFlags, ULONG* pcCalls) override;
  STDMETHODIMP Close() override;

 private:
  virtual ~CPropertyFrame() = default;

  // Flags pile up over the frame's life and are not reset by Apply. A dirty report also enables
  // the Apply button.
  void OnPageStatusChange(DWORD dwFlags) override {
    m_statusFlags |= dwFlags;
    ++m_statusCalls;
    if (dwFlags & PROPPAGESTATUS_DIRTY) EnableWindow(GetDlgItem(m_hwnd, QOR_FRAME_ID_APPLY), TRUE);
  }

  // Close releases the page pointers but keeps the entries, so methods that call into a page need
  // this check. Methods that read only stored data, such as the title or size, test the index
  // alone and still answer after Close.
  bool Valid(ULONG iPage) const { return iPage < m_pages.size() && !m_closed; }
  RECT PageRect() const;

  std::atomic<LONG> m_cRef{1};     // the creator's reference
  std::vector<FramePage> m_pages;  // in the order the object named them
  HWND m_hwnd = nullptr;           // the frame window
  SIZE m_pageArea = {0, 0};        // the largest page
  ULONG m_current = 0;             // the page shown
  DWORD m_statusFlags = 0;         // or of every OnStatusChange
  ULONG m_statusCalls = 0;         // OnStatusChange calls
  bool m_closed = false;
};

RECT CPropertyFrame::PageRect() const {
  return {kMargin, kMargin, kMargin + m_pageArea.cx, kMargin + m_pageArea.cy};
}

HRESULT CPropertyFrame::Open(HWND hwndOwner, LPCOLESTR caption, IUnknown* pObject, LPFNCREATEPROPERTYPAGE pfnCreate,
                             void* pContext) {
  ISpecifyPropertyPages* specify = nullptr;
  HRESULT hr = pObject->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
  // Whatever the object's own error was, the caller sees E_NOINTERFACE.
  if (FAILED(hr) || specify == nullptr) return E_NOINTERFACE;
  CAUUID pages = {0, nullptr};
  hr = specify->GetPages(&pages);
  specify->Release();
  if (FAILED(hr)) {
    CoTaskMemFree(pages.pElems);
    return hr;
  }
  if (pages.cElems != 0 && pages.pElems == nullptr) return E_POINTER;

  // Stops at the first page that cannot be created; one missing page fails the whole frame.
  for (ULONG i = 0; i < pages.cElems && SUCCEEDED(hr); ++i) {
    FramePage entry;
    entry.clsid = pages.pElems[i];
    if (pfnCreate != nullptr) {
      hr = pfnCreate(entry.clsid, pContext, &entry.page);
    } else {
      hr = CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                            reinterpret_cast<void**>(&entry.page));
    }
    // Success without a page counts as a failure, so later code can use entry.page without a null
    // test.
    if (SUCCEEDED(hr) && entry.page == nullptr) hr = E_POINTER;
    if (SUCCEEDED(hr)) m_pages.push_back(entry);
  }
  CoTaskMemFree(pages.pElems);
  if (FAILED(hr)) return hr;

  // Site, objects and page information, as a frame does before it shows
  // anything.
  for (FramePage& entry : m_pages) {
    entry.site = new CPropertyPageSite(this);
    entry.page->SetPageSite(entry.site);
    // A refusal is recorded for GetConnectResult and does not stop the frame from opening.
    entry.connect = entry.page->SetObjects(1, &pObject);
    // Zeroed so that the strings are null if the page fills in nothing; CoTaskMemFree accepts
    // null.
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    if (SUCCEEDED(entry.page->GetPageInfo(&info))) {
      if (info.pszTitle) entry.title = info.pszTitle;
      entry.size = info.size;
    }
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    // Width and height grow separately: pages of 200x100 and 150x180 give an area of 200x180,
    // which fits both.
    m_pageArea.cx = std::max(m_pageArea.cx, entry.size.cx);
    m_pageArea.cy = std::max(m_pageArea.cy, entry.size.cy);
  }

  m_hwnd = CreateDialogIndirectParamW(nullptr, &kFrameTemplate, hwndOwner, nullptr, 0);
  if (m_hwnd == nullptr) return E_OUTOFMEMORY;
  if (caption) SetWindowTextW(m_hwnd, caption);
  // The width fits the page area or the three buttons with two gaps (239), whichever is larger,
  // plus the outer margins. For a 300x200 page area the width is 314, the buttons start at y 214
  // and the height is 244.
  INT width = std::max<INT>(m_pageArea.cx, 3 * kButtonWidth + 2 * kMargin) + 2 * kMargin;
  INT buttonsTop = kMargin + m_pageArea.cy + kMargin;
  MoveWindow(m_hwnd, 0, 0, width, buttonsTop + kButtonHeight + kMargin, FALSE);
  struct Button {
    INT id;
    LPCWSTR text;
    DWORD style;
  };
  // Apply starts disabled, and a page's dirty report enables it.
  const Button buttons[] = {{IDOK, L"OK", BS_DEFPUSHBUTTON},
                            {IDCANCEL, L"Cancel", BS_PUSHBUTTON},
                            {QOR_FRAME_ID_APPLY, L"&Apply", BS_PUSHBUTTON | WS_DISABLED}};
  // Aligns the row to the right. At width 314 the buttons start at 68, 150 and 232, and the last
  // ends at 307, one margin from the edge.
  INT x = width - kMargin - 3 * kButtonWidth - 2 * kMargin;
  for (const Button& b : buttons) {
    CreateWindowExW(0, L"Button", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style, x, buttonsTop, kButtonWidth,
                    kButtonHeight, m_hwnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(b.id)), nullptr, nullptr);
    x += kButtonWidth + kMargin;
  }
  ShowWindow(m_hwnd, SW_SHOWNORMAL);
  // The result is not passed on: the frame opens even if the first page fails to activate, and an
  // object without pages gets a frame with buttons only.
  if (!m_pages.empty()) SelectPage(0);
  return S_OK;
}

STDMETHODIMP CPropertyFrame::GetPage(ULONG iPage, IPropertyPage** ppPage) {
  if (ppPage == nullptr) return E_POINTER;
  *ppPage = nullptr;
  if (!Valid(iPage)) return E_INVALIDARG;
  *ppPage = m_pages[iPage].page;
  (*ppPage)->AddRef();
  return S_OK;
}

STDMETHODIMP CPropertyFrame::GetPageClsid(ULONG iPage, CLSID* pClsid) {
  if (pClsid == nullptr) return E_POINTER;
  if (iPage >= m_pages.size()) return E_INVALIDARG;
  *pClsid = m_pages[iPage].clsid;
  return S_OK;
}

// The text belongs to the frame: the caller must not free it, nor use it after the frame is gone.
STDMETHODIMP CPropertyFrame::GetPageTitle(ULONG iPage, LPCWSTR* ppszTitle) {
  if (ppszTitle == nullptr) return E_POINTER;
  if (iPage >= m_pages.size()) return E_INVALIDARG;
  *ppszTitle = m_pages[iPage].title.c_str();
  return S_OK;
}

STDMETHODIMP CPropertyFrame::GetPageSize(ULONG iPage, SIZE* pSize) {
  if (pSize == nullptr) return E_POINTER;
  if (iPage >= m_pages.size()) return E_INVALIDARG;
  *pSize = m_pages[iPage].size;
  return S_OK;
}

STDMETHODIMP CPropertyFrame::GetConnectResult(ULONG iPage, HRESULT* phrConnect) {
  if (phrConnect == nullptr) return E_POINTER;
  if (iPage >= m_pages.size()) return E_INVALIDARG;
  *phrConnect = m_pages[iPage].connect;
  return S_OK;
}

STDMETHODIMP CPropertyFrame::SelectPage(ULONG iPage) {
  if (!Valid(iPage)) return E_INVALIDARG;
  // On the first selection the current index is already 0 and no window exists, so nothing is
  // hidden.
  if (iPage != m_current && m_pages[m_current].window != nullptr) m_pages[m_current].page->Show(SW_HIDE);
  // Set before activation, so a page that fails to activate is still the current one, and
  // PickListItem then answers E_UNEXPECTED.
  m_current = iPage;
  FramePage& entry = m_pages[iPage];
  // A page with a known dialog is just shown again, which keeps what the user has set in it.
  if (entry.window != nullptr) return entry.page->Show(SW_SHOW);

  // The page's dialog is the child the page adds to the frame window.
  std::vector<HWND> before = QorGetChildWindows(m_hwnd);
  RECT area = PageRect();
  HRESULT hr = entry.page->Activate(m_hwnd, &area, FALSE);
  if (FAILED(hr)) return hr;
  for (HWND child : QorGetChildWindows(m_hwnd)) {
    // A child that was not there before Activate must be the page's; if several are new, the last
    // one is kept.
    if (std::find(before.begin(), before.end(), child) == before.end()) entry.window = child;
  }
  return entry.page->Show(SW_SHOW);
}

STDMETHODIMP CPropertyFrame::PickListItem(INT idControl, INT index) {
  if (!Valid(m_current)) return E_UNEXPECTED;
  HWND dialog = m_pages[m_current].window;
  // The page may have destroyed its dialog by itself, so the stored handle is tested first.
  if (dialog == nullptr || !IsWindow(dialog)) return E_UNEXPECTED;
  HWND list = GetDlgItem(dialog, idControl);
  if (list == nullptr) return E_INVALIDARG;
  // Without flags the pick acts like the keyboard's, and a hidden or disabled list is refused.
  return QorPickListItem(list, index, 0);
}

// Asks every dirty page even after one has failed, and returns the first failure. If three dirty
// pages answer S_OK, E_FAIL and E_INVALIDARG, the result is E_FAIL and the button stays as it was.
STDMETHODIMP CPropertyFrame::Apply() {
  if (m_closed) return E_UNEXPECTED;
  HRESULT result = S_OK;
  for (FramePage& entry : m_pages) {
    // S_OK means dirty; a clean page answers S_FALSE, which is also a success code, so SUCCEEDED
    // would not tell them apart.
    if (entry.page->IsPageDirty() != S_OK) continue;
    HRESULT hr = entry.page->Apply();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  if (SUCCEEDED(result)) EnableWindow(GetDlgItem(m_hwnd, QOR_FRAME_ID_APPLY), FALSE);
  return result;
}

STDMETHODIMP CPropertyFrame::GetStatusChanges(DWORD* pdwFlags, ULONG* pcCalls) {
  if (pdwFlags == nullptr || pcCalls == nullptr) return E_POINTER;
  *pdwFlags = m_statusFlags;
  *pcCalls = m_statusCalls;
  return S_OK;
}

STDMETHODIMP CPropertyFrame::Close() {
  if (m_closed) return S_FALSE;
  // Set before any page is called, so a page that calls back into Close gets S_FALSE and does not
  // start a second teardown.
  m_closed = true;
  for (FramePage& entry : m_pages) {
    if (entry.window != nullptr) {
      // The page takes down its dialog while the frame window, its parent, still exists.
      entry.page->Deactivate();
      entry.window = nullptr;
    }
    // There is no site if Open failed while creating pages; such a page was never connected and is
    // just released.
    if (entry.site != nullptr) {
      entry.page->SetObjects(0, nullptr);
      entry.page->SetPageSite(nullptr);
      // Detach comes before the release, while the frame's own reference still keeps the site
      // alive.
      entry.site->Detach();
      SafeRelease(entry.site);
    }
    SafeRelease(entry.page);
  }
  // Comes last; destroying the frame window takes the buttons with it.
  if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  return S_OK;
}

}  // namespace

// On success the creator's reference passes to the caller, who must release it. On failure
// *ppFrame stays null.
extern "C" HRESULT QorCreatePropertyFrame(HWND hwndOwner, LPCOLESTR lpszCaption, IUnknown* pObject,
                                          LPFNCREATEPROPERTYPAGE pfnCreate, void* pContext,
                                          IHeadlessPropertyFrame** ppFrame) {
  if (ppFrame == nullptr) return E_POINTER;
  *ppFrame = nullptr;
  if (pObject == nullptr) return E_POINTER;
  CPropertyFrame* frame = new CPropertyFrame();
  HRESULT hr = frame->Open(hwndOwner, lpszCaption, pObject, pfnCreate, pContext);
  if (FAILED(hr)) {
    frame->Release();  // closes what was opened
    return hr;
  }
  *ppFrame = frame;
  return S_OK;
}
