// Message handling: dialog procedures and the built-in control classes.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/system/window_dispatch.h"
#include "platform/system/window_table.h"

namespace {

// Text handed in by the caller, in the caller's character set.
std::wstring TextArg(LPARAM lParam, bool ansi) {
  if (lParam == 0) return std::wstring();
  if (ansi) return AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
  return std::wstring(reinterpret_cast<LPCWSTR>(lParam));
}

// Length of a text as the caller will receive it.
LRESULT TextLength(const std::wstring& text, bool ansi) {
  return static_cast<LRESULT>(ansi ? WideToAnsi(text).size() : text.size());
}

// Copies a text with its terminator into a caller's buffer of `capacity`
// characters (SIZE_MAX when the caller promises it is large enough);
// returns the characters copied, without the terminator.
LRESULT CopyText(const std::wstring& text, LPARAM buffer, size_t capacity, bool ansi) {
  if (buffer == 0 || capacity == 0) return 0;
  if (ansi) {
    std::string narrow = WideToAnsi(text);
    size_t n = std::min(narrow.size(), capacity - 1);
    char* out = reinterpret_cast<char*>(buffer);
    std::memcpy(out, narrow.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
  }
  size_t n = std::min(text.size(), capacity - 1);
  WCHAR* out = reinterpret_cast<WCHAR*>(buffer);
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
  return static_cast<LRESULT>(n);
}

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wint_t x = std::towlower(static_cast<wint_t>(a[i]));
    wint_t y = std::towlower(static_cast<wint_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Finds an item after `start` (-1: from the top), wrapping around, as the
// list controls search.
LRESULT FindItem(const WindowRecord& w, WPARAM start, const std::wstring& key, bool exact) {
  INT count = static_cast<INT>(w.items.size());
  INT first = static_cast<INT>(start);
  if (first < -1 || first >= count) first = -1;
  for (INT k = 1; k <= count; ++k) {
    INT i = (first + k) % count;
    const std::wstring& text = w.items[static_cast<size_t>(i)].text;
    if (exact ? CompareNoCase(text, key) == 0 : StartsWithNoCase(text, key)) return i;
  }
  return CB_ERR;
}

bool IsDropDownList(const WindowRecord& w) { return (w.style & 0x3) == CBS_DROPDOWNLIST; }

// Inserts an item at `index` and keeps the current item current.
void InsertItem(WindowRecord& w, size_t index, std::wstring text) {
  w.items.insert(w.items.begin() + static_cast<std::ptrdiff_t>(index), ListItem{std::move(text), 0});
  if (w.curSel >= 0 && static_cast<size_t>(w.curSel) >= index) ++w.curSel;
}

LRESULT ComboBoxMessage(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi) {
  const INT count = static_cast<INT>(w.items.size());
  const INT index = static_cast<INT>(wParam);
  const bool valid = index >= 0 && index < count;
  switch (msg) {
    case CB_ADDSTRING: {
      std::wstring text = TextArg(lParam, ansi);
      size_t at = w.items.size();
      if (w.style & CBS_SORT) {
        at = 0;
        while (at < w.items.size() && CompareNoCase(w.items[at].text, text) <= 0) ++at;
      }
      InsertItem(w, at, std::move(text));
      return static_cast<LRESULT>(at);
    }
    case CB_INSERTSTRING: {
      // An explicit index never sorts; -1 appends.
      if (index < -1 || index > count) return CB_ERR;
      size_t at = index == -1 ? w.items.size() : static_cast<size_t>(index);
      InsertItem(w, at, TextArg(lParam, ansi));
      return static_cast<LRESULT>(at);
    }
    case CB_DELETESTRING:
      if (!valid) return CB_ERR;
      w.items.erase(w.items.begin() + index);
      if (w.curSel == index) {
        w.curSel = -1;
      } else if (w.curSel > index) {
        --w.curSel;
      }
      return static_cast<LRESULT>(w.items.size());
    case CB_RESETCONTENT:
      w.items.clear();
      w.curSel = -1;
      return CB_OKAY;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return w.curSel >= 0 ? w.curSel : CB_ERR;
    case CB_SETCURSEL:
      // -1 and any index past the end clear the current item and fail.
      w.curSel = valid ? index : -1;
      return valid ? index : CB_ERR;
    case CB_GETLBTEXT:
      if (!valid || lParam == 0) return CB_ERR;
      return CopyText(w.items[static_cast<size_t>(index)].text, lParam, SIZE_MAX, ansi);
    case CB_GETLBTEXTLEN:
      if (!valid) return CB_ERR;
      return TextLength(w.items[static_cast<size_t>(index)].text, ansi);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      if (count == 0) return CB_ERR;
      return FindItem(w, wParam, TextArg(lParam, ansi), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      if (count == 0) return CB_ERR;
      LRESULT found = FindItem(w, wParam, TextArg(lParam, ansi), false);
      if (found != CB_ERR) w.curSel = static_cast<INT>(found);
      return found;
    }
    case CB_GETITEMDATA:
      if (!valid) return CB_ERR;
      return w.items[static_cast<size_t>(index)].data;
    case CB_SETITEMDATA:
      if (!valid) return CB_ERR;
      w.items[static_cast<size_t>(index)].data = lParam;
      return CB_OKAY;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // A drop-down list shows its current item; the other kinds an edit field.
      std::wstring shown = w.text;
      if (IsDropDownList(w)) shown = w.curSel >= 0 ? w.items[static_cast<size_t>(w.curSel)].text : std::wstring();
      if (msg == WM_GETTEXTLENGTH) return TextLength(shown, ansi);
      return CopyText(shown, lParam, static_cast<size_t>(wParam), ansi);
    }
    case WM_SETTEXT:
      if (IsDropDownList(w)) return CB_ERR;  // nothing to edit
      w.text = TextArg(lParam, ansi);
      return TRUE;
    default:
      return 0;
  }
}

// What every window class does with its text.
LRESULT DefaultMessage(WindowRecord& w, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi) {
  switch (msg) {
    case WM_SETTEXT:
      w.text = TextArg(lParam, ansi);
      return TRUE;
    case WM_GETTEXT:
      return CopyText(w.text, lParam, static_cast<size_t>(wParam), ansi);
    case WM_GETTEXTLENGTH:
      return TextLength(w.text, ansi);
    default:
      return 0;
  }
}

LRESULT ClassMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi) {
  LRESULT result = 0;
  CWindowTable::Instance().With(hwnd, [&](WindowRecord& w) {
    if (w.cls == WindowClass::Desktop) return;
    result = w.cls == WindowClass::ComboBox ? ComboBoxMessage(w, msg, wParam, lParam, ansi)
                                            : DefaultMessage(w, msg, wParam, lParam, ansi);
  });
  return result;
}

// Messages whose dialog-procedure result is the message's result itself,
// not DWLP_MSGRESULT.
bool ReturnsProcResult(UINT msg) { return msg == WM_INITDIALOG; }

}  // namespace

LRESULT DeliverMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi) {
  DLGPROC proc = nullptr;
  bool isDialog = false;
  if (!CWindowTable::Instance().With(hwnd, [&](WindowRecord& w) {
        isDialog = w.cls == WindowClass::Dialog;
        proc = w.dlgProc;
      })) {
    return 0;
  }
  if (isDialog && proc != nullptr) {
    // The procedure runs without the table's lock: it calls back into it.
    INT_PTR handled = proc(hwnd, msg, wParam, lParam);
    if (ReturnsProcResult(msg)) return handled;
    if (handled) {
      LRESULT result = 0;
      CWindowTable::Instance().With(hwnd, [&](WindowRecord& w) { result = w.msgResult; });
      return result;
    }
  }
  return ClassMessage(hwnd, msg, wParam, lParam, ansi);
}
