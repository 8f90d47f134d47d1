/*
 * Serves dialogs and strings from the module's g_Resources table by linear search on the id.
 * LoadStringW and LoadStringA share one string lookup and differ in how they copy the text out.
 * Dialog creation finds the template first, then hands it to the window system.
 */
#include "platform/base/module_resources.h"

#include <cwchar>

#include "code_pages.h"

namespace {

LPCWSTR FindString(UINT uID) {
  for (UINT i = 0; i < g_Resources.cStrings; ++i) {
    if (g_Resources.strings[i].id == uID) return g_Resources.strings[i].text;
  }
  return nullptr;
}

}  // namespace

// The handle is not consulted: these functions are linked into one module
// and serve that module's table only.
LPCDLGTEMPLATE QorFindDialogTemplate(HINSTANCE, LPCWSTR lpName) {
  if (!IS_INTRESOURCE(lpName)) return nullptr;
  // The id travels in the pointer value itself, so lpName is never dereferenced.
  WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpName));
  for (UINT i = 0; i < g_Resources.cDialogs; ++i) {
    if (g_Resources.dialogs[i].id == id) return g_Resources.dialogs[i].pTemplate;
  }
  return nullptr;
}

INT LoadStringW(HINSTANCE, UINT uID, LPWSTR lpBuffer, INT cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax < 0) return 0;
  LPCWSTR text = FindString(uID);
  if (cchBufferMax == 0) {
    // The caller asks for the resource itself.
    *reinterpret_cast<LPCWSTR*>(lpBuffer) = text;
    // For an unknown id the stored pointer is null and the length 0.
    return text ? static_cast<INT>(std::wcslen(text)) : 0;
  }
  size_t n = 0;
  if (text != nullptr) {
    n = std::wcslen(text);
    // One place is kept for the terminator: with cchBufferMax 4, a five-character string is cut to
    // 3 and the terminator lands at index 3.
    if (n > static_cast<size_t>(cchBufferMax - 1)) n = static_cast<size_t>(cchBufferMax - 1);
    std::wmemcpy(lpBuffer, text, n);
  }
  lpBuffer[n] = L'\0';
  return static_cast<INT>(n);
}

INT LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, INT cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax <= 0) return 0;
  // Emptied before the lookup, so an unknown id still leaves a terminated string.
  lpBuffer[0] = '\0';
  LPCWSTR text = FindString(uID);
  if (text == nullptr) return 0;
  INT n = static_cast<INT>(std::wcslen(text));
  if (n > cchBufferMax - 1) n = cchBufferMax - 1;
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, n, lpBuffer, cchBufferMax, nullptr, nullptr);
  lpBuffer[n] = '\0';
  return n;
}

HRESULT QorCreateModuleDialog(HINSTANCE hInstance, int id, HWND hwndParent, DLGPROC pfnDialog, LPARAM lParam,
                              HWND* phwnd) {
  *phwnd = nullptr;
  LPCDLGTEMPLATE dialog = QorFindDialogTemplate(hInstance, MAKEINTRESOURCEW(id));
  if (dialog == nullptr) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  *phwnd = CreateDialogIndirectParamW(hInstance, dialog, hwndParent, pfnDialog, lParam);
  // Any failure to create the window is reported as E_OUTOFMEMORY, whatever its cause.
  return *phwnd != nullptr ? S_OK : E_OUTOFMEMORY;
}
