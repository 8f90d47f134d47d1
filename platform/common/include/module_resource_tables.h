// Dialog templates and string tables described as data: how a module states
// its resources once, for both builds. On Linux the base classes serve the
// module's g_Resources table as the window system's resources; on Windows the
// same data is turned into a resource script that windres compiles into the
// module, so the two builds cannot disagree. These names are ours; the SDK
// has none of them.
//
// The dialog fields follow the order of an extended dialog template and its
// items.
#pragma once

#include "wintypes.h"

// One control of a dialog.
struct DLGITEMTEMPLATEDESC {
  DWORD helpID;         // context help id; 0 for none
  DWORD exStyle;        // WS_EX_* styles
  DWORD style;          // WS_*, and the class's own styles (SS_*, BS_*, CBS_*)
  SHORT x, y, cx, cy;   // position and size in dialog units
  DWORD id;             // control id; (DWORD)-1 for a control nobody looks up
  LPCWSTR windowClass;  // "Button", "Static", "ComboBox", "Edit", "ListBox", "ScrollBar"
  LPCWSTR title;        // initial text; null for none
};

// A dialog: the window itself and its items.
struct DLGTEMPLATEDESC {
  DWORD helpID;         // context help id; 0 for none
  DWORD exStyle;        // WS_EX_* styles
  DWORD style;          // WS_* and DS_* styles; DS_SETFONT makes the font below apply
  SHORT x, y, cx, cy;   // position and size in dialog units
  LPCWSTR title;        // caption; null for none
  WORD pointsize;       // font size in points (with DS_SETFONT)
  WORD weight;          // font weight, e.g. 400 for normal
  BYTE italic;          // TRUE for an italic font
  BYTE charset;         // font character set
  LPCWSTR typeface;     // font name (with DS_SETFONT)
  const DLGITEMTEMPLATEDESC* items;  // the controls, in tab order
  WORD cDlgItems;       // number of controls
};

// A module's resources. A module whose code loads dialogs or strings (for
// instance through CBasePropertyPage) defines exactly one
//
//   const MODULERESOURCES g_Resources = {dialogs, cDialogs, strings, cStrings};
//
// and the base classes linked into that module find its resources there,
// as a window system would find them in the module's resource section.
struct DIALOGRESOURCE {
  WORD id;                          // resource id (MAKEINTRESOURCE)
  const DLGTEMPLATEDESC* pTemplate;  // the template
};

struct STRINGRESOURCE {
  UINT id;       // string id
  LPCWSTR text;  // the string
};

struct MODULERESOURCES {
  const DIALOGRESOURCE* dialogs;  // dialog templates by id
  UINT cDialogs;
  const STRINGRESOURCE* strings;  // string table
  UINT cStrings;
};

extern const MODULERESOURCES g_Resources;
