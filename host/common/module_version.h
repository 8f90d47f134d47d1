// ModuleVersion: a module's version information, read from its file the
// way a host shows a file's properties: the version note among the ELF
// notes its program headers list (layout in module/version_note.h). Every
// offset and length in the file is checked before it is used.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "module/version_note.h"

struct ModuleVersion {
  VERSION_FIXED_INFO fixed = {};                             // versions, flags, system, file type
  WORD wLanguage = 0;                                        // of the string table
  WORD wCodePage = 0;                                        // of the string table
  std::vector<std::pair<std::string, std::string>> strings;  // key, value; in file order

  // Reads the note from the module file; false with a one-line reason.
  static bool Read(const std::string& path, ModuleVersion* pVersion, std::string* pError);
  // The same over the bytes of a file.
  static bool Parse(const std::vector<unsigned char>& file, ModuleVersion* pVersion, std::string* pError);
};
