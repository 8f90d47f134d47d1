// The process-wide table of windows behind the window functions.
//
// A window handle is a number that is never reused, so a handle kept after
// its window was destroyed finds nothing instead of another window. The
// table's lock is held only while a record is read or changed, never while
// a dialog procedure runs, because procedures call back into the window
// functions.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "window_ui.h"

// What a window's messages are handled by.
enum class WindowClass {
  Desktop,
  Dialog,
  Button,
  Static,
  ComboBox,
  Edit,
  ListBox,
  ScrollBar,
};

// One entry of a list control.
struct ListItem {
  std::wstring text;  // the entry's text
  LONG_PTR data = 0;  // CB_SETITEMDATA value
};

struct WindowRecord {
  HWND hwnd = nullptr;
  HWND parent = nullptr;         // null only for the desktop
  std::vector<HWND> children;    // in creation order, which is the tab order
  WindowClass cls = WindowClass::Static;
  std::wstring text;             // caption or control text
  RECT rect = {0, 0, 0, 0};      // pixels, in the parent's client coordinates
  DWORD style = 0;               // WS_* and class styles; WS_VISIBLE/WS_DISABLED are the state
  DWORD exStyle = 0;
  INT id = 0;                    // control id
  HINSTANCE hInstance = nullptr;
  LONG_PTR userData = 0;         // GWLP_USERDATA
  bool destroying = false;       // WM_DESTROY under way; no second destruction

  // Dialogs.
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0;        // DWLP_MSGRESULT
  LONG_PTR dlgUser = 0;          // DWLP_USER
  INT baseUnitX = 0;             // pixels per 4 horizontal dialog units
  INT baseUnitY = 0;             // pixels per 8 vertical dialog units

  // List controls.
  std::vector<ListItem> items;
  INT curSel = -1;               // current item; -1 for none
};

class CWindowTable {
 public:
  static CWindowTable& Instance();

  // Adds a window as the last child of its parent and returns its handle;
  // null when the parent does not exist.
  HWND Add(WindowRecord record);
  // Forgets a window (not its children); the caller destroys those first.
  void Remove(HWND hwnd);

  // Runs fn on the record under the lock; returns false (fn not run) when
  // the window does not exist.
  bool With(HWND hwnd, const std::function<void(WindowRecord&)>& fn);
  bool Exists(HWND hwnd);

  HWND Desktop() const { return m_hwndDesktop; }

 private:
  CWindowTable();

  std::mutex m_lock;                                   // guards everything below
  std::unordered_map<uintptr_t, WindowRecord> m_windows;  // by handle value
  uintptr_t m_nextHandle;                              // never reused
  HWND m_hwndDesktop;                                  // the root of every window
};

// The class of a class name ("ComboBox", "#32770"...), case-insensitive;
// false for an unknown class.
bool LookupWindowClass(LPCWSTR name, WindowClass* cls);
// The class's registered name, as GetClassName reports it.
LPCWSTR WindowClassName(WindowClass cls);

// 8-bit text <-> wide text in the system's code page.
std::wstring AnsiToWide(LPCSTR text);
std::string WideToAnsi(const std::wstring& text);
