// What a module can ask the system about modules: loading, exports, file
// names and the version of the system.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "module_services.h"

namespace {

// Checks the module calls against real inputs: the running system, a library given by path, and
// files that cannot be loaded. Most failures are checked twice, by the return value and then by
// GetLastError, which has to be read before another call can change it. The last test shows that
// this error value belongs to the calling thread.
TEST(ModuleServices, VersionOfTheSystem) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
  EXPECT_GE(info.dwMajorVersion, 5u);

  OSVERSIONINFOA small{};
  small.dwOSVersionInfoSize = sizeof(small) - 1;
  EXPECT_FALSE(GetVersionExA(&small));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(ModuleServices, LoadingAndFileNames) {
  HMODULE module = LoadLibraryA(QOR_SYSTEM_LIBRARY_PATH);
  ASSERT_NE(nullptr, module);
  char resolved[PATH_MAX];
  // The path is resolved first because the system reports a module under its real path, not under
  // the spelling used to load it.
  ASSERT_NE(nullptr, realpath(QOR_SYSTEM_LIBRARY_PATH, resolved));
  const std::string expected = resolved;

  char file[PATH_MAX];
  EXPECT_EQ(expected.size(), GetModuleFileNameA(module, file, sizeof(file)));
  EXPECT_EQ(expected, file);
  // Too small a buffer: cut, terminated, and said so.
  char shortBuffer[8];
  // With 8 bytes the call returns 8, the buffer size, but stores 7 characters and a terminator. A
  // return equal to the size therefore means the name was cut.
  EXPECT_EQ(sizeof(shortBuffer), GetModuleFileNameA(module, shortBuffer, sizeof(shortBuffer)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(expected.substr(0, sizeof(shortBuffer) - 1), shortBuffer);
  // NULL: the program.
  EXPECT_GT(GetModuleFileNameA(nullptr, file, sizeof(file)), 0u);
  EXPECT_NE(expected, file);
  // Not a module's base.
  EXPECT_EQ(0u, GetModuleFileNameA(reinterpret_cast<HMODULE>(reinterpret_cast<char*>(module) + 1), file, sizeof(file)));

  EXPECT_NE(nullptr, GetProcAddress(module, "CoCreateInstance"));
  EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchExport"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, GetProcAddress(module, nullptr));

  // Loads are counted.
  HMODULE again = LoadLibraryA(QOR_SYSTEM_LIBRARY_PATH);
  // Both loads give the same handle and add to one count, so two frees balance them and a third
  // fails.
  EXPECT_EQ(module, again);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(module)) << "freed more often than loaded";
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(ModuleServices, LoadFailures) {
  struct Case {
    LPCSTR file;
    DWORD error;
  } cases[] = {
      {"/nonexistent/none.ax", ERROR_MOD_NOT_FOUND},
      {"", ERROR_MOD_NOT_FOUND},
      {nullptr, ERROR_MOD_NOT_FOUND},
      {"/proc/self/status", ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    // Clearing the value first ensures that the code read below was set by this load and not left
    // from the previous case.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, LoadLibraryA(c.file)) << (c.file ? c.file : "NULL");
    EXPECT_EQ(c.error, GetLastError()) << (c.file ? c.file : "NULL");
  }
}

TEST(ModuleServices, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 0;
  // Joining before other is read makes the thread's result visible here. A new thread starts with
  // no error, whatever its creator has set.
  std::thread([&other] { other = GetLastError(); }).join();
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), other);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(DisableThreadLibraryCalls(nullptr));
}

}  // namespace
