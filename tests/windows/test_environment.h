// What the Windows test programs share: where things are as a program under
// Wine sees them, the system's registration tool, and a main() that runs
// the tests in COM's multithreaded apartment.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// A path of the build machine as Wine shows it to a program: its root is
// drive Z:, and separators are backslashes.
std::wstring WindowsPath(const std::string& path);
// A file of the source tree (relative to its root), as Wine shows it.
std::wstring SourceFile(const std::string& relative);
// The module under test, as Wine shows it.
std::wstring ModuleFile();
// The same on the build machine's side, for reading files directly.
std::string SourceFileHere(const std::string& relative);

// Runs the system's regsvr32 /s (with /u when unregistering) on the module
// and returns its exit code; (DWORD)-1 when it cannot be started.
DWORD RunRegsvr32(const std::wstring& module, bool bUnregister);
