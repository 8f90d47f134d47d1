// Reads a module's version information from its file, as a host does to
// show it: the version note among the notes the file's program headers
// list. Nothing of the module is loaded or run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "module/version_note.h"

struct ModuleVersionInfo {
  VERSION_FIXED_INFO fixed;                                  // versions, flags, system, type
  WORD wLanguage = 0;                                        // of the string table
  WORD wCodePage = 0;                                        // of the string table
  std::vector<std::pair<std::string, std::string>> strings;  // key, value; in file order
};

// False with a reason when the file is no 64-bit little-endian ELF object,
// has no version note, or any length in it points outside the file.
bool ReadModuleVersion(const std::string& path, ModuleVersionInfo* pInfo, std::string* pError);
// The same over the bytes of a file.
bool ParseModuleVersion(const std::vector<unsigned char>& file, ModuleVersionInfo* pInfo, std::string* pError);
