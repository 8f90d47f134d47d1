// Reading a compiled extended dialog template (DLGTEMPLATEEX and its
// DLGITEMTEMPLATEEX items) back into plain fields, so that a test can hold
// the module's real dialog resource against the table it was made from. The
// reader is bounded: every field is checked against the end of the bytes,
// and a template that runs past them is refused.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// A name or ordinal of the template (class, title): a string, or an ordinal
// when bOrdinal.
struct TemplateName {
  bool bOrdinal = false;  // the ordinal form (0xFFFF, ordinal)
  WORD ordinal = 0;       // its ordinal
  std::wstring text;      // or its text; empty for none
};

struct DialogItem {
  DWORD helpID = 0, exStyle = 0, style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  TemplateName windowClass;
  TemplateName title;
};

struct DialogTemplate {
  DWORD helpID = 0, exStyle = 0, style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  TemplateName menu, windowClass;
  std::wstring title;
  WORD pointsize = 0, weight = 0;  // with DS_SETFONT
  BYTE italic = 0, charset = 0;
  std::wstring typeface;
  std::vector<DialogItem> items;
};

// False when the bytes are not a whole extended template.
bool ReadDialogTemplate(const BYTE* pb, size_t cb, DialogTemplate* pDialog);

// The class name a predefined class ordinal stands for (0x0080 "Button"...),
// or "" for another ordinal.
std::wstring PredefinedClassName(WORD ordinal);
