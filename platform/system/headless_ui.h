// What a host or a test uses to look at windows and to act as a user would.
//
// There is no screen: a host reads a dialog's controls here (kind, id, text,
// rectangle, styles, whether shown and enabled, list entries and the current
// one) and picks list entries the way a user's click would, which notifies
// the dialog exactly as a window system does.
#pragma once

#include <string>
#include <vector>

#include "hresult.h"
#include "window_ui.h"

// What a window is, from its class and its class style.
enum QOR_CONTROL_KIND {
  QOR_CONTROL_OTHER = 0,     // desktop or unknown
  QOR_CONTROL_DIALOG,        // "#32770"
  QOR_CONTROL_STATIC,        // "Static"
  QOR_CONTROL_GROUPBOX,      // "Button" with BS_GROUPBOX
  QOR_CONTROL_PUSHBUTTON,    // "Button" with BS_PUSHBUTTON or BS_DEFPUSHBUTTON
  QOR_CONTROL_CHECKBOX,      // "Button" with a check-box style
  QOR_CONTROL_RADIOBUTTON,   // "Button" with a radio-button style
  QOR_CONTROL_BUTTON,        // "Button" of another style
  QOR_CONTROL_COMBOBOX,      // "ComboBox"
  QOR_CONTROL_EDIT,          // "Edit"
  QOR_CONTROL_LISTBOX,       // "ListBox"
  QOR_CONTROL_SCROLLBAR,     // "ScrollBar"
};

// A snapshot of one window.
struct QOR_WINDOW_STATE {
  HWND hwnd = nullptr;
  HWND hwndParent = nullptr;
  INT id = 0;                        // control id
  QOR_CONTROL_KIND kind = QOR_CONTROL_OTHER;
  std::wstring className;            // as GetClassName reports it
  std::wstring text;                 // as GetWindowText reports it
  RECT rect = {0, 0, 0, 0};          // pixels, in the parent's client coordinates
  DWORD style = 0;
  DWORD exStyle = 0;
  bool shown = false;                // its own WS_VISIBLE
  bool visible = false;              // IsWindowVisible: it and every ancestor shown
  bool enabled = false;              // IsWindowEnabled
  std::vector<std::wstring> items;   // list entries, in order
  INT curSel = -1;                   // current entry; -1 for none
};

// QorPickListItem flags.
#define QOR_PICK_UNREACHABLE 0x1  // pick even in a hidden or disabled list (a test's shortcut)
#define QOR_PICK_WITH_MOUSE 0x2   // also drop the list down first and close it after, as a mouse pick does

// Fills a snapshot; false when the window does not exist.
bool QorGetWindowState(HWND hwnd, QOR_WINDOW_STATE* pState);
// The direct children of a window, in tab order.
std::vector<HWND> QorGetChildWindows(HWND hwndParent);
// Snapshots of a dialog's controls, in tab order.
std::vector<QOR_WINDOW_STATE> QorDescribeDialog(HWND hDlg);

// Picks entry `index` of a combo box as a user would: makes it current and
// sends WM_COMMAND (MAKEWPARAM(id, CBN_SELCHANGE), the combo box) to the
// combo box's parent, as a pick with the keyboard does. With
// QOR_PICK_WITH_MOUSE the list is dropped down first (CBN_DROPDOWN) and the
// pick confirmed and the list closed after the change (CBN_SELENDOK,
// CBN_CLOSEUP). A user can reach only a list that is visible and enabled,
// in a dialog that is enabled: otherwise E_ACCESSDENIED and nothing happens,
// unless QOR_PICK_UNREACHABLE is given. E_HANDLE when the window is not a
// combo box, E_INVALIDARG when the index is not an entry.
HRESULT QorPickListItem(HWND hwndCombo, INT index, DWORD dwFlags);
