/*
 * Creates a dialog from the module's resources, looking for the template first so that a missing
 * one gets its own error code.
 */
#include "platform/base/module_resources.h"

HRESULT QorCreateModuleDialog(HINSTANCE hInstance, int id, HWND hwndParent, DLGPROC pfnDialog, LPARAM lParam,
                              HWND* phwnd) {
  *phwnd = nullptr;
  if (FindResourceW(hInstance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)) == nullptr)  // RT_DIALOG
    return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  *phwnd = CreateDialogParamW(hInstance, MAKEINTRESOURCEW(id), hwndParent, pfnDialog, lParam);
  return *phwnd != nullptr ? S_OK : E_OUTOFMEMORY;
}
