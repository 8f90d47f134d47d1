// A property frame for hosts without a window system.
//
// Given an object, the frame asks its ISpecifyPropertyPages for its pages,
// creates each page (CoCreateInstance, or a host's creation function),
// gives it a page site, connects it to the object (SetObjects), and
// activates the first one in a headless frame window. The host then reads
// the page's dialog (headless_ui.h), picks list entries as a user would,
// applies, and closes the frame, which deactivates, disconnects and
// releases every page.
#pragma once

#include "com.h"
#include "property_page_interfaces.h"
#include "window_ui.h"

// Creates the page of class `clsid`; returns it with one reference.
typedef HRESULT (*LPFNCREATEPROPERTYPAGE)(REFCLSID clsid, void* pContext, IPropertyPage** ppPage);

// Control ids of the frame's own buttons.
#define QOR_FRAME_ID_APPLY 0x3021

struct IHeadlessPropertyFrame : public IUnknown {
  STDMETHOD_(ULONG, GetPageCount)() PURE;
  // The page itself, with one reference added.
  STDMETHOD(GetPage)(ULONG iPage, IPropertyPage** ppPage) PURE;
  STDMETHOD(GetPageClsid)(ULONG iPage, CLSID* pClsid) PURE;
  // Title and size the page reported in GetPageInfo; the title belongs to
  // the frame and lives until the frame is released.
  STDMETHOD(GetPageTitle)(ULONG iPage, LPCWSTR* ppszTitle) PURE;
  STDMETHOD(GetPageSize)(ULONG iPage, SIZE* pSize) PURE;
  // What the page's SetObjects answered when the frame connected it.
  STDMETHOD(GetConnectResult)(ULONG iPage, HRESULT* phrConnect) PURE;
  // Shows a page (activating it on its first selection) and hides the one
  // shown before, as clicking its tab does.
  STDMETHOD(SelectPage)(ULONG iPage) PURE;
  STDMETHOD_(ULONG, GetCurrentPage)() PURE;
  STDMETHOD_(HWND, GetFrameWindow)() PURE;
  // The page's dialog while it is active, else NULL.
  STDMETHOD_(HWND, GetPageWindow)(ULONG iPage) PURE;
  // Picks entry `index` of list `idControl` on the current page, as a user
  // would (QorPickListItem).
  STDMETHOD(PickListItem)(INT idControl, INT index) PURE;
  // The Apply button: applies every page that says it is dirty.
  STDMETHOD(Apply)() PURE;
  // The flags the pages passed to their site's OnStatusChange, or-ed, and
  // how many calls there were.
  STDMETHOD(GetStatusChanges)(DWORD* pdwFlags, ULONG* pcCalls) PURE;
  // Deactivates, disconnects and releases every page and destroys the
  // frame window. Later calls do nothing; releasing the frame closes it.
  STDMETHOD(Close)() PURE;
};

extern "C" {
// Builds a frame for pObject's pages and shows the first one. pfnCreate
// NULL creates pages with CoCreateInstance. E_NOINTERFACE when the object
// names no pages; a page that cannot be created fails the whole frame with
// that page's result.
HRESULT QorCreatePropertyFrame(HWND hwndOwner, LPCOLESTR lpszCaption, IUnknown* pObject,
                               LPFNCREATEPROPERTYPAGE pfnCreate, void* pContext, IHeadlessPropertyFrame** ppFrame);
}
