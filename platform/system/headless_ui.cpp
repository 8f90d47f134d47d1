/*
 * Turns records of the window table into snapshots and plays a user's pick in a combo box. Each
 * function copies what it needs inside a With callback and makes its window calls and sends its
 * messages after With has returned. QorDescribeDialog builds on the child list and the
 * single-window snapshot, while QorPickListItem checks the target before it sends anything.
 */
#include "platform/system/headless_ui.h"

#include "hresult.h"
#include "platform/system/window_dispatch.h"
#include "platform/system/window_table.h"

namespace {

// Button types are numbers in the low style bits, not separate flags, so the style is masked and
// compared whole. Other bits, such as WS_DISABLED, do not affect the kind.
QOR_CONTROL_KIND KindOf(WindowClass cls, DWORD style) {
  switch (cls) {
    case WindowClass::Dialog: return QOR_CONTROL_DIALOG;
    case WindowClass::Static: return QOR_CONTROL_STATIC;
    case WindowClass::ComboBox: return QOR_CONTROL_COMBOBOX;
    case WindowClass::Edit: return QOR_CONTROL_EDIT;
    case WindowClass::ListBox: return QOR_CONTROL_LISTBOX;
    case WindowClass::ScrollBar: return QOR_CONTROL_SCROLLBAR;
    case WindowClass::Button:
      switch (style & BS_TYPEMASK) {
        case BS_GROUPBOX: return QOR_CONTROL_GROUPBOX;
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: return QOR_CONTROL_PUSHBUTTON;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return QOR_CONTROL_CHECKBOX;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return QOR_CONTROL_RADIOBUTTON;
        default: return QOR_CONTROL_BUTTON;
      }
    default: return QOR_CONTROL_OTHER;
  }
}

// Whether a user could reach a control: it and its ancestors shown, and it
// and its ancestors enabled (a disabled dialog takes no input).
bool Reachable(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return false;
  // IsWindowVisible covers the ancestors, but IsWindowEnabled looks only at the window's own
  // style, so the parents are walked here.
  for (HWND h = hwnd; h != nullptr; h = GetParent(h)) {
    if (!IsWindowEnabled(h)) return false;
  }
  return true;
}

}  // namespace

bool QorGetWindowState(HWND hwnd, QOR_WINDOW_STATE* pState) {
  if (pState == nullptr) return false;
  QOR_WINDOW_STATE s;
  WindowClass cls = WindowClass::Static;
  // Everything is gathered in a local, so *pState stays untouched when the window does not exist.
  if (!CWindowTable::Instance().With(hwnd, [&](WindowRecord& w) {
        s.hwnd = w.hwnd;
        s.hwndParent = w.parent;
        s.id = w.id;
        cls = w.cls;
        s.className = WindowClassName(w.cls);
        s.rect = w.rect;
        s.style = w.style;
        s.exStyle = w.exStyle;
        s.shown = (w.style & WS_VISIBLE) != 0;
        s.enabled = (w.style & WS_DISABLED) == 0;
        for (const ListItem& item : w.items) s.items.push_back(item.text);
        s.curSel = w.curSel;
      })) {
    return false;
  }
  s.kind = KindOf(cls, s.style);
  // The text as the window reports it (a drop-down list shows its current
  // entry), asked for outside the table's lock.
  INT length = GetWindowTextLengthW(hwnd);
  // One extra character makes room for the terminator. The final size comes from the copy, since
  // the text may change between the two calls.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  INT copied = GetWindowTextW(hwnd, &text[0], length + 1);
  text.resize(static_cast<size_t>(copied));
  s.text = text;
  s.visible = IsWindowVisible(hwnd) != FALSE;
  *pState = std::move(s);
  return true;
}

std::vector<HWND> QorGetChildWindows(HWND hwndParent) {
  std::vector<HWND> children;
  // An unknown parent never runs the callback and yields an empty list.
  CWindowTable::Instance().With(hwndParent, [&](WindowRecord& w) { children = w.children; });
  return children;
}

std::vector<QOR_WINDOW_STATE> QorDescribeDialog(HWND hDlg) {
  std::vector<QOR_WINDOW_STATE> controls;
  for (HWND child : QorGetChildWindows(hDlg)) {
    QOR_WINDOW_STATE state;
    // A child destroyed since the list was taken is left out.
    if (QorGetWindowState(child, &state)) controls.push_back(std::move(state));
  }
  return controls;
}

HRESULT QorPickListItem(HWND hwndCombo, INT index, DWORD dwFlags) {
  bool combo = false;
  INT count = 0;
  INT id = 0;
  HWND parent = nullptr;
  CWindowTable::Instance().With(hwndCombo, [&](WindowRecord& w) {
    combo = w.cls == WindowClass::ComboBox;
    count = static_cast<INT>(w.items.size());
    id = w.id;
    parent = w.parent;
  });
  // For an unknown window the callback does not run, so combo is still false and this answers it
  // too.
  if (!combo) return E_HANDLE;
  if (index < 0 || index >= count) return E_INVALIDARG;
  if (!(dwFlags & QOR_PICK_UNREACHABLE) && !Reachable(hwndCombo)) return E_ACCESSDENIED;
  auto notify = [&](WORD code) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwndCombo));
  };
  const bool mouse = (dwFlags & QOR_PICK_WITH_MOUSE) != 0;
  if (mouse) notify(CBN_DROPDOWN);
  // CB_SETCURSEL sends no CBN_SELCHANGE of its own, so it is sent by hand, after the change, so
  // that the parent's handler finds the new entry current.
  SendMessageW(hwndCombo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  notify(CBN_SELCHANGE);
  if (mouse) {
    notify(CBN_SELENDOK);
    notify(CBN_CLOSEUP);
  }
  return S_OK;
}
