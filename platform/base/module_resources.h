// The module's own resources, as the base classes linked into it find them:
// dialog templates by id and strings by id, from the module's g_Resources
// table (dialog_template.h).
#pragma once

#include "dialog_template.h"
#include "wintypes.h"

// The template of dialog `lpName` (MAKEINTRESOURCE of its id) in the module;
// null when the module has none by that id. Named (string) resources do not
// exist here.
LPCDLGTEMPLATE QorFindDialogTemplate(HINSTANCE hInstance, LPCWSTR lpName);

// String `uID` of the module's string table, with the window system's
// contract: copies at most cchBufferMax - 1 characters and a terminator and
// returns the characters copied; 0 (with an empty buffer) when there is no
// such string. LoadStringW with cchBufferMax 0 stores a read-only pointer
// to the string itself in *(LPCWSTR*)lpBuffer and returns its length.
INT LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, INT cchBufferMax);
INT LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, INT cchBufferMax);
#define LoadString LoadStringA
