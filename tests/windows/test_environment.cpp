/*
 * Turns build-machine paths into the form a program under Wine opens, runs regsvr32 as a child
 * process, and supplies the main() that brackets the tests with COM. SourceFile joins the two path
 * helpers: SourceFileHere makes the absolute path and WindowsPath converts it. CoUninitialize runs
 * only after RUN_ALL_TESTS has returned, so a test must have dropped its COM objects by then.
 */
#include "tests/windows/test_environment.h"

#include <gtest/gtest.h>

#include "com.h"

std::wstring WindowsPath(const std::string& path) {
  // Only an absolute path gets the drive: "/src/a.mpg" becomes "Z:\src\a.mpg", while "src/a.mpg"
  // becomes "src\a.mpg".
  std::wstring out = path.empty() || path[0] != '/' ? L"" : L"Z:";
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into a
  // different wide character.
  for (char c : path) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::string SourceFileHere(const std::string& relative) { return std::string(QOR_SOURCE_DIR) + "/" + relative; }

std::wstring SourceFile(const std::string& relative) { return WindowsPath(SourceFileHere(relative)); }

std::wstring ModuleFile() { return WindowsPath(QOR_MODULE_PATH); }

DWORD RunRegsvr32(const std::wstring& module, bool bUnregister) {
  std::wstring command = std::wstring(L"regsvr32.exe /s ") + (bUnregister ? L"/u " : L"") + L"\"" + module + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return static_cast<DWORD>(-1);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // This value stands if the exit code cannot be read, so that failure does not look like success
  // (0).
  DWORD dwExit = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &dwExit);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return dwExit;
}

// The tests call COM from the main thread and from threads of their own:
// the multithreaded apartment serves both.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
