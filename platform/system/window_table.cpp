/*
 * Keeps one record for each window in a map keyed by handle value, behind a single mutex, and
 * translates class names and text for code that works on those records. The constructor enters the
 * desktop first, so that the first Add has a parent to attach to. Add and Remove keep the map and
 * the parent's child list in step, while With lends a record to a callback. The class lookups and
 * text conversions use no shared mutable state and take no lock.
 */
#include "platform/system/window_table.h"

#include <algorithm>
#include <cwctype>

#include "code_pages.h"
#include "system_services.h"

namespace {

struct ClassName {
  LPCWSTR name;
  WindowClass cls;
};

constexpr ClassName kClasses[] = {
    {L"#32769", WindowClass::Desktop}, {L"#32770", WindowClass::Dialog},  {L"Button", WindowClass::Button},
    {L"Static", WindowClass::Static},  {L"ComboBox", WindowClass::ComboBox}, {L"Edit", WindowClass::Edit},
    {L"ListBox", WindowClass::ListBox}, {L"ScrollBar", WindowClass::ScrollBar},
};

// The loop stops at the first difference or at the end of the shorter string. The last comparison
// is then true only if both ended together, so "Edit" does not match "EditBox".
bool EqualNoCase(LPCWSTR a, LPCWSTR b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  }
  return *a == *b;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// Handles start well above the desktop's token and above anything a caller
// might pass as a small integer by mistake.
constexpr uintptr_t kFirstHandle = 0x10000;

}  // namespace

CWindowTable& CWindowTable::Instance() {
  static CWindowTable table;
  return table;
}

CWindowTable::CWindowTable() : m_nextHandle(kFirstHandle), m_hwndDesktop(GetDesktopWindow()) {
  // The desktop is the root every top-level window hangs from: visible and
  // enabled, with no parent of its own.
  WindowRecord desktop;
  desktop.hwnd = m_hwndDesktop;
  desktop.cls = WindowClass::Desktop;
  desktop.style = WS_VISIBLE | WS_CLIPCHILDREN;
  desktop.rect = {0, 0, 1024, 768};
  m_windows.emplace(Key(m_hwndDesktop), std::move(desktop));
}

HWND CWindowTable::Add(WindowRecord record) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto parent = m_windows.find(Key(record.parent));
  // A parent already being destroyed takes no new children, so none can appear behind the back of
  // its teardown.
  if (parent == m_windows.end() || parent->second.destroying) return nullptr;
  HWND hwnd = reinterpret_cast<HWND>(m_nextHandle);
  // The counter only moves forward: 0x10000, then 0x10004, whatever Remove has erased since.
  m_nextHandle += 4;
  record.hwnd = hwnd;
  // The parent is updated before emplace, because an insertion may rehash the map and invalidate
  // the iterator.
  parent->second.children.push_back(hwnd);
  m_windows.emplace(Key(hwnd), std::move(record));
  return hwnd;
}

void CWindowTable::Remove(HWND hwnd) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_windows.find(Key(hwnd));
  if (it == m_windows.end() || hwnd == m_hwndDesktop) return;
  auto parent = m_windows.find(Key(it->second.parent));
  if (parent != m_windows.end()) {
    auto& siblings = parent->second.children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  m_windows.erase(it);
}

// The mutex is not recursive, so fn must not call any locking method of this table. The reference
// is good only during the call, since another thread may remove the record afterwards.
bool CWindowTable::With(HWND hwnd, const std::function<void(WindowRecord&)>& fn) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_windows.find(Key(hwnd));
  if (it == m_windows.end()) return false;
  fn(it->second);
  return true;
}

bool CWindowTable::Exists(HWND hwnd) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_windows.count(Key(hwnd)) != 0;
}

bool LookupWindowClass(LPCWSTR name, WindowClass* cls) {
  if (name == nullptr) return false;
  for (const ClassName& entry : kClasses) {
    if (EqualNoCase(name, entry.name)) {
      *cls = entry.cls;
      return true;
    }
  }
  return false;
}

LPCWSTR WindowClassName(WindowClass cls) {
  for (const ClassName& entry : kClasses) {
    if (entry.cls == cls) return entry.name;
  }
  return L"";
}

std::wstring AnsiToWide(LPCSTR text) {
  if (text == nullptr) return std::wstring();
  // A length of -1 counts the terminator too: "abc" gives 4, and the string is cut back to 3
  // below.
  INT count = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], count);
  wide.resize(static_cast<size_t>(count - 1));  // drop the terminator
  return wide;
}

std::string WideToAnsi(const std::wstring& text) {
  INT count = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], count, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(count - 1));
  return narrow;
}
