// The window functions over the window table: creation of single windows,
// destruction, relations, state, text, window data and geometry.
#include <cstring>
#include <cwchar>

#include "platform/system/window_dispatch.h"
#include "platform/system/window_table.h"
#include "system_services.h"

namespace {

CWindowTable& Table() { return CWindowTable::Instance(); }

// Returns a copy, so callers can send messages or run callbacks that change the child list while
// they loop over it. An unknown window gives an empty list.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  std::vector<HWND> children;
  Table().With(hwnd, [&](WindowRecord& w) { children = w.children; });
  return children;
}

// Children are destroyed after their parent has seen WM_DESTROY, and the
// handle stays valid until the whole tree is gone, as a window system does.
void DestroyTree(HWND hwnd) {
  // Sent before the children are listed, so the loop works on the child list as the handler left
  // it.
  DeliverMessage(hwnd, WM_DESTROY, 0, 0, false);
  for (HWND child : ChildrenOf(hwnd)) {
    bool already = false;
    Table().With(child, [&](WindowRecord& w) {
      already = w.destroying;
      // Reading and setting the mark in one step lets a single caller win: a child whose
      // destruction has already begun elsewhere is skipped here instead of getting its messages
      // twice.
      w.destroying = true;
    });
    if (!already) DestroyTree(child);
  }
  DeliverMessage(hwnd, WM_NCDESTROY, 0, 0, false);
  Table().Remove(hwnd);
}

// Visits the descendants depth first, each window before its own children. The stop flag is shared
// by all levels of the recursion, so one FALSE from the callback ends the whole walk.
void EnumTree(HWND parent, WNDENUMPROC fn, LPARAM lParam, bool* stop) {
  for (HWND child : ChildrenOf(parent)) {
    if (*stop) return;
    // An earlier callback may have destroyed this window after the list was copied.
    if (!Table().Exists(child)) continue;
    if (!fn(child, lParam)) {
      *stop = true;
      return;
    }
    EnumTree(child, fn, lParam, stop);
  }
}

// Copies the class name, cut to fit, and returns the characters copied without the terminator.
// nMaxCount includes the terminator: "Button" with room for 4 stores "But" and returns 3. An
// unknown window, a null buffer or a count below 1 returns 0 and writes nothing.
INT CopyClassName(HWND hWnd, void* buffer, INT nMaxCount, bool ansi) {
  std::wstring name;
  if (!Table().With(hWnd, [&](WindowRecord& w) { name = WindowClassName(w.cls); })) return 0;
  if (buffer == nullptr || nMaxCount <= 0) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  if (ansi) {
    std::string narrow = WideToAnsi(name);
    std::memcpy(buffer, narrow.data(), n);
    static_cast<char*>(buffer)[n] = '\0';
  } else {
    std::wmemcpy(static_cast<WCHAR*>(buffer), name.data(), n);
    static_cast<WCHAR*>(buffer)[n] = L'\0';
  }
  return static_cast<INT>(n);
}

// Reads a window field by index. An unknown window or index gives 0, which can't be told from a
// stored 0. The DWLP_ indices are honoured only for dialog-class windows.
LONG_PTR GetLongPtr(HWND hWnd, INT nIndex) {
  LONG_PTR value = 0;
  Table().With(hWnd, [&](WindowRecord& w) {
    switch (nIndex) {
      // Going through LONG sign-extends the style where LONG_PTR is 64 bits wide, so a style with
      // the top bit set reads as negative.
      case GWL_STYLE: value = static_cast<LONG>(w.style); break;
      case GWL_EXSTYLE: value = static_cast<LONG>(w.exStyle); break;
      case GWLP_ID: value = w.id; break;
      case GWLP_USERDATA: value = w.userData; break;
      case GWLP_HINSTANCE: value = reinterpret_cast<LONG_PTR>(w.hInstance); break;
      case GWLP_HWNDPARENT: value = reinterpret_cast<LONG_PTR>(w.parent); break;
      default:
        if (w.cls != WindowClass::Dialog) break;
        if (nIndex == static_cast<INT>(DWLP_MSGRESULT)) value = w.msgResult;
        if (nIndex == static_cast<INT>(DWLP_DLGPROC)) value = reinterpret_cast<LONG_PTR>(w.dlgProc);
        if (nIndex == static_cast<INT>(DWLP_USER)) value = w.dlgUser;
        break;
    }
  });
  return value;
}

// Stores the value and returns the one it replaces; an index without a case changes nothing and
// returns 0. Style changes made here send no message, unlike those made through EnableWindow and
// ShowWindow.
LONG_PTR SetLongPtr(HWND hWnd, INT nIndex, LONG_PTR v) {
  LONG_PTR previous = 0;
  Table().With(hWnd, [&](WindowRecord& w) {
    switch (nIndex) {
      case GWL_STYLE: previous = static_cast<LONG>(w.style); w.style = static_cast<DWORD>(v); break;
      case GWL_EXSTYLE: previous = static_cast<LONG>(w.exStyle); w.exStyle = static_cast<DWORD>(v); break;
      case GWLP_ID: previous = w.id; w.id = static_cast<INT>(v); break;
      case GWLP_USERDATA: previous = w.userData; w.userData = v; break;
      case GWLP_HINSTANCE:
        previous = reinterpret_cast<LONG_PTR>(w.hInstance);
        w.hInstance = reinterpret_cast<HINSTANCE>(v);
        break;
      default:
        if (w.cls != WindowClass::Dialog) break;
        if (nIndex == static_cast<INT>(DWLP_MSGRESULT)) {
          previous = w.msgResult;
          w.msgResult = v;
        } else if (nIndex == static_cast<INT>(DWLP_DLGPROC)) {
          previous = reinterpret_cast<LONG_PTR>(w.dlgProc);
          w.dlgProc = reinterpret_cast<DLGPROC>(v);
        } else if (nIndex == static_cast<INT>(DWLP_USER)) {
          previous = w.dlgUser;
          w.dlgUser = v;
        }
        break;
    }
  });
  return previous;
}

// Leaves the copying to the window's WM_GETTEXT handling and returns its answer. The buffer is
// terminated first, so it holds an empty string even when the message writes nothing.
INT GetText(HWND hWnd, void* buffer, INT nMaxCount, bool ansi) {
  if (buffer == nullptr || nMaxCount <= 0) return 0;
  if (ansi) {
    static_cast<char*>(buffer)[0] = '\0';
  } else {
    static_cast<WCHAR*>(buffer)[0] = L'\0';
  }
  return static_cast<INT>(
      DeliverMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(buffer), ansi));
}

}  // namespace

extern "C" {

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, INT X, INT Y,
                     INT nWidth, INT nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID) {
  WindowRecord w;
  // The desktop class is refused, so callers can't create a second desktop.
  if (!LookupWindowClass(lpClassName, &w.cls) || w.cls == WindowClass::Desktop) return nullptr;
  // A child needs a parent; a top-level window hangs from the desktop (or
  // its owner, which plays the parent's part here).
  if ((dwStyle & WS_CHILD) && hWndParent == nullptr) return nullptr;
  w.parent = hWndParent ? hWndParent : Table().Desktop();
  w.text = lpWindowName ? lpWindowName : L"";
  w.style = dwStyle;
  w.exStyle = dwExStyle;
  // Stored as edges relative to the parent: position 10,20 with size 100,50 becomes {10, 20, 110,
  // 70}. GetWindowRect depends on this when it adds up the origins.
  w.rect = {X, Y, X + nWidth, Y + nHeight};
  // For a child window the menu argument carries the control id that GetDlgItem looks for; other
  // windows get id 0.
  w.id = (dwStyle & WS_CHILD) ? static_cast<INT>(reinterpret_cast<uintptr_t>(hMenu)) : 0;
  w.hInstance = hInstance;
  if (w.cls == WindowClass::Dialog) {
    // A dialog-class window without a template measures in the system
    // font's units.
    w.baseUnitX = 8;
    w.baseUnitY = 16;
  }
  return Table().Add(std::move(w));
}

// Refuses the desktop, an unknown window and one already being destroyed. The mark is set before
// any message goes out, so a WM_DESTROY handler that calls this again for the same window gets
// FALSE instead of recursing.
BOOL DestroyWindow(HWND hWnd) {
  if (hWnd == Table().Desktop()) return FALSE;
  bool already = true;
  if (!Table().With(hWnd, [&](WindowRecord& w) {
        already = w.destroying;
        w.destroying = true;
      })) {
    return FALSE;
  }
  if (already) return FALSE;
  DestroyTree(hWnd);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return hWnd != nullptr && Table().Exists(hWnd) ? TRUE : FALSE; }

// Searches direct children only, and the first match in child order wins when ids repeat. A child
// that vanished after the list was copied is passed over.
HWND GetDlgItem(HWND hDlg, INT nIDDlgItem) {
  for (HWND child : ChildrenOf(hDlg)) {
    INT id = 0;
    if (Table().With(child, [&](WindowRecord& w) { id = w.id; }) && id == nIDDlgItem) return child;
  }
  return nullptr;
}

INT GetDlgCtrlID(HWND hWnd) {
  INT id = 0;
  Table().With(hWnd, [&](WindowRecord& w) { id = w.id; });
  return id;
}

// The desktop is reported as no parent. Because an owner is kept in the same field, an owned
// top-level window returns its owner.
HWND GetParent(HWND hWnd) {
  HWND parent = nullptr;
  Table().With(hWnd, [&](WindowRecord& w) {
    if (w.parent != Table().Desktop()) parent = w.parent;
  });
  return parent;
}

// GW_CHILD and GW_OWNER are answered from the window's own record; the other commands find the
// window's place in its parent's child list.
HWND GetWindow(HWND hWnd, UINT uCmd) {
  HWND found = nullptr;
  HWND parent = nullptr;
  bool child = false;
  if (!Table().With(hWnd, [&](WindowRecord& w) {
        parent = w.parent;
        child = (w.style & WS_CHILD) != 0;
        if (uCmd == GW_CHILD && !w.children.empty()) found = w.children.front();
      })) {
    return nullptr;
  }
  if (uCmd == GW_CHILD) return found;
  // The parent field means an owner only for a window without WS_CHILD, and hanging from the
  // desktop counts as having none.
  if (uCmd == GW_OWNER) return !child && parent != Table().Desktop() ? parent : nullptr;
  std::vector<HWND> siblings = ChildrenOf(parent);
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] != hWnd) continue;
    switch (uCmd) {
      case GW_HWNDFIRST: return siblings.front();
      case GW_HWNDLAST: return siblings.back();
      // The list doesn't wrap: with siblings A, B, C, the next of C and the previous of A are both
      // null.
      case GW_HWNDNEXT: return i + 1 < siblings.size() ? siblings[i + 1] : nullptr;
      case GW_HWNDPREV: return i > 0 ? siblings[i - 1] : nullptr;
      default: return nullptr;
    }
  }
  return nullptr;
}

// A null parent walks everything below the desktop. The result is TRUE even when the callback
// ended the walk early; only a null callback gives FALSE.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (lpEnumFunc == nullptr) return FALSE;
  bool stop = false;
  EnumTree(hWndParent ? hWndParent : Table().Desktop(), lpEnumFunc, lParam, &stop);
  return TRUE;
}

INT GetClassNameW(HWND hWnd, LPWSTR lpClassName, INT nMaxCount) {
  return CopyClassName(hWnd, lpClassName, nMaxCount, false);
}

INT GetClassNameA(HWND hWnd, LPSTR lpClassName, INT nMaxCount) {
  return CopyClassName(hWnd, lpClassName, nMaxCount, true);
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DeliverMessage(hWnd, Msg, wParam, lParam, false);
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DeliverMessage(hWnd, Msg, wParam, lParam, true);
}

LRESULT SendDlgItemMessageW(HWND hDlg, INT nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DeliverMessage(GetDlgItem(hDlg, nIDDlgItem), Msg, wParam, lParam, false);
}

LRESULT SendDlgItemMessageA(HWND hDlg, INT nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DeliverMessage(GetDlgItem(hDlg, nIDDlgItem), Msg, wParam, lParam, true);
}

// Returns whether the window was disabled before the call, so FALSE stands for both a window that
// was enabled and an unknown one.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled = false;
  bool changed = false;
  if (!Table().With(hWnd, [&](WindowRecord& w) {
        wasDisabled = (w.style & WS_DISABLED) != 0;
        // Equal values mean a change because the two flags have opposite senses: disabled (true)
        // and asked to enable (true) changes, as does enabled (false) and asked to disable
        // (false).
        changed = wasDisabled == (bEnable != FALSE);
        if (bEnable) {
          w.style &= ~static_cast<DWORD>(WS_DISABLED);
        } else {
          w.style |= WS_DISABLED;
        }
      })) {
    return FALSE;
  }
  // Sent after the style is stored, so a handler that asks for the state sees the new one;
  // repeating the current state sends nothing.
  if (changed) DeliverMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0, false);
  return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own flag only; a disabled parent doesn't count, whereas IsWindowVisible
// does follow the ancestors.
BOOL IsWindowEnabled(HWND hWnd) {
  bool enabled = false;
  Table().With(hWnd, [&](WindowRecord& w) { enabled = (w.style & WS_DISABLED) == 0; });
  return enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, INT nCmdShow) {
  bool wasVisible = false;
  // Every command but SW_HIDE simply makes the window visible; minimized or maximized states
  // aren't kept apart.
  bool show = nCmdShow != SW_HIDE;
  if (!Table().With(hWnd, [&](WindowRecord& w) {
        wasVisible = (w.style & WS_VISIBLE) != 0;
        if (show) {
          w.style |= WS_VISIBLE;
        } else {
          w.style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
      })) {
    return FALSE;
  }
  // Sent only when visibility really changes. The return value is the earlier visibility, not
  // success.
  if (wasVisible != show) DeliverMessage(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0, false);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  // Visible only when the window and every ancestor are.
  for (HWND h = hWnd; h != nullptr;) {
    bool visible = false;
    HWND parent = nullptr;
    if (!Table().With(h, [&](WindowRecord& w) {
          visible = (w.style & WS_VISIBLE) != 0;
          parent = w.parent;
        })) {
      return FALSE;
    }
    if (!visible) return FALSE;
    h = parent;
  }
  return TRUE;
}

INT GetWindowTextW(HWND hWnd, LPWSTR lpString, INT nMaxCount) { return GetText(hWnd, lpString, nMaxCount, false); }

INT GetWindowTextA(HWND hWnd, LPSTR lpString, INT nMaxCount) { return GetText(hWnd, lpString, nMaxCount, true); }

INT GetWindowTextLengthW(HWND hWnd) { return static_cast<INT>(DeliverMessage(hWnd, WM_GETTEXTLENGTH, 0, 0, false)); }

INT GetWindowTextLengthA(HWND hWnd) { return static_cast<INT>(DeliverMessage(hWnd, WM_GETTEXTLENGTH, 0, 0, true)); }

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // Only an answer of exactly TRUE counts as success; any other nonzero result becomes FALSE.
  return DeliverMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString), false) == TRUE ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  return DeliverMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString), true) == TRUE ? TRUE : FALSE;
}

BOOL SetDlgItemTextW(HWND hDlg, INT nIDDlgItem, LPCWSTR lpString) {
  return SetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

BOOL SetDlgItemTextA(HWND hDlg, INT nIDDlgItem, LPCSTR lpString) {
  return SetWindowTextA(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, INT nIndex) { return GetLongPtr(hWnd, nIndex); }
LONG_PTR GetWindowLongPtrA(HWND hWnd, INT nIndex) { return GetLongPtr(hWnd, nIndex); }
LONG_PTR SetWindowLongPtrW(HWND hWnd, INT nIndex, LONG_PTR v) { return SetLongPtr(hWnd, nIndex, v); }
LONG_PTR SetWindowLongPtrA(HWND hWnd, INT nIndex, LONG_PTR v) { return SetLongPtr(hWnd, nIndex, v); }
// The 32-bit forms narrow the value, so where pointers are wider, pointer fields such as
// GWLP_USERDATA or DWLP_DLGPROC need the LongPtr forms.
LONG GetWindowLongW(HWND hWnd, INT nIndex) { return static_cast<LONG>(GetLongPtr(hWnd, nIndex)); }
LONG GetWindowLongA(HWND hWnd, INT nIndex) { return static_cast<LONG>(GetLongPtr(hWnd, nIndex)); }
LONG SetWindowLongW(HWND hWnd, INT nIndex, LONG v) { return static_cast<LONG>(SetLongPtr(hWnd, nIndex, v)); }
LONG SetWindowLongA(HWND hWnd, INT nIndex, LONG v) { return static_cast<LONG>(SetLongPtr(hWnd, nIndex, v)); }

// Only this window's rectangle changes. Its children keep their stored positions and still move on
// screen, since those are relative to it.
BOOL MoveWindow(HWND hWnd, INT X, INT Y, INT nWidth, INT nHeight, BOOL) {
  return Table().With(hWnd, [&](WindowRecord& w) { w.rect = {X, Y, X + nWidth, Y + nHeight}; }) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  // Nothing is drawn, so no window has a frame: the client area is the
  // whole window.
  if (lpRect == nullptr) return FALSE;
  return Table().With(hWnd,
                      [&](WindowRecord& w) {
                        *lpRect = {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
                      })
             ? TRUE
             : FALSE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (lpRect == nullptr) return FALSE;
  RECT r = {0, 0, 0, 0};
  HWND parent = nullptr;
  if (!Table().With(hWnd, [&](WindowRecord& w) {
        r = w.rect;
        parent = w.parent;
      })) {
    return FALSE;
  }
  // Screen coordinates: add the origins of every ancestor.
  while (parent != nullptr) {
    // Stays null if the parent is no longer in the table, which ends the loop with the origins
    // gathered so far.
    HWND next = nullptr;
    Table().With(parent, [&](WindowRecord& w) {
      // The ancestor's origin is added to both edges, which keeps the size: {5, 5, 25, 15} inside
      // a parent at 100,50 becomes {105, 55, 125, 65}.
      r.left += w.rect.left;
      r.right += w.rect.left;
      r.top += w.rect.top;
      r.bottom += w.rect.top;
      next = w.parent;
    });
    parent = next;
  }
  *lpRect = r;
  return TRUE;
}

// Converts dialog units to pixels in place: 4 horizontal units span baseUnitX and 8 vertical units
// span baseUnitY. With units of 8 by 16, 10 becomes 20 in both directions; MulDiv rounds when the
// division isn't exact. A window of another class leaves the rectangle untouched and returns
// FALSE.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (lpRect == nullptr) return FALSE;
  bool mapped = false;
  Table().With(hDlg, [&](WindowRecord& w) {
    if (w.cls != WindowClass::Dialog) return;
    lpRect->left = MulDiv(lpRect->left, w.baseUnitX, 4);
    lpRect->right = MulDiv(lpRect->right, w.baseUnitX, 4);
    lpRect->top = MulDiv(lpRect->top, w.baseUnitY, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, w.baseUnitY, 8);
    mapped = true;
  });
  return mapped ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) {
  // Nothing to paint; a valid window (or null, the whole screen) succeeds.
  return hWnd == nullptr || Table().Exists(hWnd) ? TRUE : FALSE;
}
}
