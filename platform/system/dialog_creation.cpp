// Making a dialog from a template description.
//
// Dialog units are converted to pixels through the dialog's base units, the
// average character width and the character height of its font. There are
// no fonts here, so the metrics are a fixed stand-in computed from the point
// size and the display's resolution: a character cell 1.2 em high and 6/13
// of that wide. For an 8-point font at 96 dots per inch that gives the
// familiar 6 x 13 pixels; a dialog without its own font uses the system
// font's 8 x 16.
#include "platform/system/window_dispatch.h"
#include "platform/system/window_table.h"
#include "system_services.h"

namespace {

struct BaseUnits {
  INT x;  // pixels per 4 horizontal dialog units
  INT y;  // pixels per 8 vertical dialog units
};

BaseUnits TemplateBaseUnits(const DLGTEMPLATEDESC& t) {
  if (!(t.style & DS_SETFONT) || t.typeface == nullptr || t.pointsize == 0) return {8, 16};
  HDC dc = GetDC(GetDesktopWindow());
  INT dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(GetDesktopWindow(), dc);
  INT height = MulDiv(t.pointsize * 6, dpi, 72 * 5);
  INT width = MulDiv(height, 6, 13);
  return {width > 0 ? width : 1, height > 0 ? height : 1};
}

RECT ToPixels(SHORT x, SHORT y, SHORT cx, SHORT cy, BaseUnits units) {
  INT left = MulDiv(x, units.x, 4);
  INT top = MulDiv(y, units.y, 8);
  return {left, top, left + MulDiv(cx, units.x, 4), top + MulDiv(cy, units.y, 8)};
}

// The control that would take the keyboard focus first: the first tab stop
// that is visible and enabled.
HWND FirstTabStop(HWND hDlg) {
  for (HWND child = GetWindow(hDlg, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

HWND CreateFromTemplate(HINSTANCE hInstance, LPCDLGTEMPLATE t, HWND hWndParent, DLGPROC proc, LPARAM initParam) {
  if (t == nullptr || (t->cDlgItems != 0 && t->items == nullptr)) return nullptr;
  CWindowTable& table = CWindowTable::Instance();
  if ((t->style & WS_CHILD) && hWndParent == nullptr) return nullptr;
  if (hWndParent != nullptr && !table.Exists(hWndParent)) return nullptr;

  BaseUnits units = TemplateBaseUnits(*t);
  WindowRecord dialog;
  dialog.cls = WindowClass::Dialog;
  dialog.parent = hWndParent ? hWndParent : table.Desktop();
  dialog.text = t->title ? t->title : L"";
  dialog.rect = ToPixels(t->x, t->y, t->cx, t->cy, units);
  // The dialog is shown, when its template asks for it, only once it has
  // been initialised.
  dialog.style = t->style & ~static_cast<DWORD>(WS_VISIBLE);
  dialog.exStyle = t->exStyle;
  dialog.hInstance = hInstance;
  dialog.baseUnitX = units.x;
  dialog.baseUnitY = units.y;
  HWND hDlg = table.Add(std::move(dialog));
  if (hDlg == nullptr) return nullptr;

  for (WORD i = 0; i < t->cDlgItems; ++i) {
    const DLGITEMTEMPLATEDESC& item = t->items[i];
    WindowRecord control;
    if (!LookupWindowClass(item.windowClass, &control.cls) || control.cls == WindowClass::Desktop ||
        control.cls == WindowClass::Dialog) {
      // A control that cannot be made fails the whole dialog, before its
      // procedure has seen anything.
      DestroyWindow(hDlg);
      return nullptr;
    }
    control.parent = hDlg;
    control.text = item.title ? item.title : L"";
    control.rect = ToPixels(item.x, item.y, item.cx, item.cy, units);
    control.style = item.style | WS_CHILD;
    control.exStyle = item.exStyle;
    control.id = static_cast<INT>(item.id);
    control.hInstance = hInstance;
    if (table.Add(std::move(control)) == nullptr) {
      DestroyWindow(hDlg);
      return nullptr;
    }
  }

  table.With(hDlg, [&](WindowRecord& w) { w.dlgProc = proc; });
  DeliverMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(hDlg)), initParam, false);
  // The procedure may have destroyed its dialog while initialising it.
  if (!table.Exists(hDlg)) return nullptr;
  if (t->style & WS_VISIBLE) ShowWindow(hDlg, SW_SHOWNORMAL);
  return hDlg;
}

}  // namespace

extern "C" {

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return CreateFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // Template texts are wide either way; the forms differ only in how a
  // window system would pass text to the procedure later.
  return CreateFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam);
}
}
