// resource_script_writer <output.rc>
//
// A build tool of the Windows build, compiled for and run on the build
// machine: writes the module's dialogs and strings as a resource script for
// windres, from the module's resource table (g_Resources), the very data the
// Linux build serves to the base classes. Both builds therefore show the
// same page. Every style is written out whole (the resource compiler's own
// defaults are cancelled with NOT), so the compiled template carries exactly
// the table's values. A table that a resource script cannot state exactly
// is refused with a message and exit code 1.
#include <cstdio>
#include <string>

#include "dialog_template.h"
#include "window_ui.h"

namespace {

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// A wide string literal of the resource script: quotes doubled, backslash,
// newline and tab escaped, everything outside printable ASCII as \xHHHH. A
// hex digit right after such an escape is escaped too, so that it cannot
// be read as part of it.
std::string WideLiteral(LPCWSTR text) {
  std::string out = "L\"";
  bool bAfterHex = false;
  for (LPCWSTR p = text ? text : L""; *p != 0; ++p) {
    const wchar_t c = *p;
    const bool bPlain = c >= 0x20 && c < 0x7F && c != L'"' && c != L'\\' && !(bAfterHex && IsHexDigit(c));
    bAfterHex = false;
    if (bPlain) {
      out += static_cast<char>(c);
    } else if (c == L'"') {
      out += "\"\"";
    } else if (c == L'\\') {
      out += "\\\\";
    } else if (c == L'\n') {
      out += "\\n";
    } else if (c == L'\t') {
      out += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%04X", static_cast<unsigned>(c) & 0xFFFFu);
      out += hex;
      bAfterHex = true;
    }
  }
  return out + "\"";
}

// The two styles the resource compiler adds to every control by itself,
// cancelled so that the table's own style is what the template holds.
const char kControlDefaults[] = "NOT 0x40000000 | NOT 0x10000000";  // WS_CHILD, WS_VISIBLE

bool WriteDialog(FILE* out, const DIALOGRESOURCE& resource) {
  const DLGTEMPLATEDESC* d = resource.pTemplate;
  if (d == nullptr) {
    std::fprintf(stderr, "dialog %u has no template\n", resource.id);
    return false;
  }
  // The compiler sets WS_CAPTION for a caption and DS_SETFONT for a font.
  const bool bFont = (d->style & DS_SETFONT) != 0;
  if ((d->title != nullptr && (d->style & WS_CAPTION) != WS_CAPTION) || (bFont != (d->typeface != nullptr))) {
    std::fprintf(stderr, "dialog %u: caption or font do not match its style\n", resource.id);
    return false;
  }
  std::fprintf(out, "%u DIALOGEX %d, %d, %d, %d, %lu\n", resource.id, d->x, d->y, d->cx, d->cy,
               static_cast<unsigned long>(d->helpID));
  std::fprintf(out, "STYLE 0x%08lX\n", static_cast<unsigned long>(d->style));
  std::fprintf(out, "EXSTYLE 0x%08lX\n", static_cast<unsigned long>(d->exStyle));
  if (d->title != nullptr) std::fprintf(out, "CAPTION %s\n", WideLiteral(d->title).c_str());
  if (bFont) {
    std::fprintf(out, "FONT %u, %s, %u, %u, %u\n", d->pointsize, WideLiteral(d->typeface).c_str(), d->weight,
                 d->italic, d->charset);
  }
  std::fprintf(out, "BEGIN\n");
  for (WORD i = 0; i < d->cDlgItems; ++i) {
    const DLGITEMTEMPLATEDESC& c = d->items[i];
    if (c.windowClass == nullptr) {
      std::fprintf(stderr, "dialog %u: control %u has no class\n", resource.id, i);
      return false;
    }
    std::fprintf(out, "  CONTROL %s, %ld, %s, %s | 0x%08lX, %d, %d, %d, %d, 0x%08lX, %lu\n",
                 WideLiteral(c.title).c_str(), static_cast<long>(static_cast<LONG>(c.id)),
                 WideLiteral(c.windowClass).c_str(), kControlDefaults, static_cast<unsigned long>(c.style), c.x,
                 c.y, c.cx, c.cy, static_cast<unsigned long>(c.exStyle), static_cast<unsigned long>(c.helpID));
  }
  std::fprintf(out, "END\n\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.rc>\n", argv[0]);
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Written by the build from the module's resource table (g_Resources);\n"
               "// do not edit. U.S. English, as the module's version information.\n"
               "LANGUAGE 0x09, 0x01\n\n");
  bool bOk = true;
  for (UINT i = 0; i < g_Resources.cDialogs && bOk; ++i) bOk = WriteDialog(out, g_Resources.dialogs[i]);
  if (bOk && g_Resources.cStrings > 0) {
    std::fprintf(out, "STRINGTABLE\nBEGIN\n");
    for (UINT i = 0; i < g_Resources.cStrings; ++i) {
      const STRINGRESOURCE& s = g_Resources.strings[i];
      std::fprintf(out, "  %u, %s\n", s.id, WideLiteral(s.text).c_str());
    }
    std::fprintf(out, "END\n");
  }
  if (std::fclose(out) != 0) bOk = false;
  if (!bOk) std::remove(argv[1]);
  return bOk ? 0 : 1;
}
