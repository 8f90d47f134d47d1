// Dialog templates and module resources.
//
// A window system reads a dialog from a binary extended template inside the
// module's resources. Here a module describes the same template as plain
// C++ data (module_resource_tables.h): the dialog's styles, position and size
// in dialog units, font, and its items in tab order.
#pragma once

#include "module_resource_tables.h"
#include "wintypes.h"

// An integer resource id passed where a resource name is expected.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// What the headless window system creates a dialog from.
typedef const DLGTEMPLATEDESC* LPCDLGTEMPLATE;
