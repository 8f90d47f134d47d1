// The module's own resources, as the base classes linked into it find them:
// dialog templates by id and strings by id. On Linux they come from the
// module's g_Resources table (module_resource_tables.h), served by
// module_resources_posix.cpp; on Windows they are the module's real
// resources, compiled from that same table, and the window system serves
// them (module_resources_win32.cpp).
#pragma once

#include "dialog_template.h"
#include "hresult.h"
#include "window_ui.h"
#include "wintypes.h"

// Creates dialog `id` of the module's resources as a window owned by
// hwndParent. pfnDialog receives WM_INITDIALOG with lParam before the call
// returns; NULL makes a dialog without a procedure (to measure it). S_OK
// and the window in *phwnd; HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND)
// when the module has no such dialog; E_OUTOFMEMORY when it cannot be made.
HRESULT QorCreateModuleDialog(HINSTANCE hInstance, int id, HWND hwndParent, DLGPROC pfnDialog, LPARAM lParam,
                              HWND* phwnd);

// The lookups below are the window system's; on Windows the SDK declares
// LoadString* and serves the module's real resources.
#ifndef _WIN32

// The template of dialog `lpName` (MAKEINTRESOURCE of its id) in the module;
// null when the module has none by that id. Named (string) resources do not
// exist here.
LPCDLGTEMPLATE QorFindDialogTemplate(HINSTANCE hInstance, LPCWSTR lpName);

// String `uID` of the module's string table, with the window system's
// contract: copies at most cchBufferMax - 1 characters and a terminator and
// returns the characters copied; 0 (with an empty buffer) when there is no
// such string. LoadStringW with cchBufferMax 0 stores a read-only pointer
// to the string itself in *(LPCWSTR*)lpBuffer and returns its length; use
// that length, as on Windows such a string carries no terminator.
INT LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, INT cchBufferMax);
INT LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, INT cchBufferMax);
#define LoadString LoadStringA
#endif
