// CBasePropertyPage: the IPropertyPage plumbing of a property page whose
// face is a dialog from the module's resources. A page supplies the dialog
// id, the title string id and whichever of the six virtual functions it
// needs; the base creates and destroys the dialog, routes its messages to
// OnReceiveMessage and answers the frame.
#pragma once

#include "com.h"
#include "platform/base/unknown.h"
#include "property_page_interfaces.h"
#include "window_ui.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // What a page overrides, in this slot order.
  // SetObjects with one object or more: the first object.
  virtual HRESULT OnConnect(IUnknown* pUnknown);
  // SetObjects with no object.
  virtual HRESULT OnDisconnect();
  // After Activate created the dialog.
  virtual HRESULT OnActivate();
  // Before Deactivate destroys the dialog.
  virtual HRESULT OnDeactivate();
  // Apply on a dirty page.
  virtual HRESULT OnApplyChanges();
  // Every message of the dialog from WM_INITDIALOG on; TRUE when handled.
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // IPropertyPage.
  STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
  STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
  STDMETHODIMP SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
  STDMETHODIMP Show(UINT nCmdShow) override;
  STDMETHODIMP Move(LPCRECT prect) override;
  STDMETHODIMP IsPageDirty() override;
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR lpszHelpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* lpMsg) override;

 protected:
  // The dialog procedure of every page: finds the page from the dialog's
  // DWLP_USER, which WM_INITDIALOG sets from the creation parameter.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  BOOL m_bDirty;                   // the page has changes Apply would store; set by the page
  int m_TitleId;                   // string id of the page's title
  int m_DialogId;                  // resource id of the page's dialog template
  HWND m_hwnd;                     // the dialog while the page is active, else NULL
  HWND m_Dlg;                      // the same dialog, known from WM_INITDIALOG on
  IPropertyPageSite* m_pPageSite;  // the frame's site; one reference held
  BOOL m_bObjectSet;               // OnConnect succeeded and no disconnect since

 private:
  // The dialog's size in pixels, measured on a dialog made from the
  // template and destroyed again (no page code runs for it).
  HRESULT GetDialogSize(SIZE* pSize);
};
