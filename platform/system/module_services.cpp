// Modules on this system are ELF shared objects opened with the dynamic
// loader. A module handle is the object's mapping base, which is what the
// module itself can find out about its own code with dladdr, so a handle a
// module computes for itself and the one LoadLibraryA returns agree.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/system/system_registry.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// The modules that turned off thread notifications, and the loads made
// through LoadLibraryA (each keeps one dynamic-loader reference).
struct ModuleState {
  std::mutex lock;
  std::set<HMODULE> threadCallsDisabled;
  std::map<HMODULE, std::pair<void*, int>> loads;  // handle -> (dlopen handle, count)
};

ModuleState& State() {
  static ModuleState* state = new ModuleState;  // lives until exit on purpose
  return *state;
}

HMODULE BaseOfLoaderHandle(void* handle) {
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  Dl_info info;
  if (dladdr(map->l_ld, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

// The file name of the object mapped at hModule, or "" when no object is.
std::string FileOfModule(HMODULE hModule) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(hModule), &info) == 0 || info.dli_fbase != hModule) return {};
  // The program itself has no name of its own in the loader's list.
  if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return info.dli_fname;
  return resolved;
}

std::string ProgramFile() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return buffer;
}

// The program's own mapping base: the first object the loader lists.
HMODULE ProgramBase() {
  HMODULE base = nullptr;
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            *static_cast<HMODULE*>(data) =
                reinterpret_cast<HMODULE>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            break;
          }
        }
        return 1;  // the first entry is the program
      },
      &base);
  return base;
}

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() { return t_lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  if (hLibModule == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ModuleState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.threadCallsDisabled.insert(hLibModule);
  return TRUE;
}

BOOL QorThreadLibraryCallsDisabled(HMODULE hModule) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.threadCallsDisabled.count(hModule) ? TRUE : FALSE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (lpVersionInformation == nullptr || lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The system presents itself as the NT family, whose threads and
  // synchronisation the platform layer models.
  lpVersionInformation->dwMajorVersion = 5;
  lpVersionInformation->dwMinorVersion = 1;
  lpVersionInformation->dwBuildNumber = 2600;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string name = (hModule == nullptr || hModule == ProgramBase()) ? ProgramFile() : FileOfModule(hModule);
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() >= nSize) {
    std::memcpy(lpFilename, name.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, name.c_str(), name.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(name.size());
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr || lpLibFileName[0] == '\0') {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SetLastError(access(lpLibFileName, F_OK) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE base = BaseOfLoaderHandle(handle);
  if (base == nullptr) {
    dlclose(handle);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  auto& load = state.loads[base];
  load.first = handle;  // the loader hands out one handle per object
  ++load.second;
  return base;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  void* handle = nullptr;
  {
    ModuleState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto it = state.loads.find(hLibModule);
    if (it == state.loads.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    handle = it->second.first;
    if (--it->second.second == 0) state.loads.erase(it);
  }
  // Outside the lock: unloading runs the module's exit code, which may call
  // back into the system.
  dlclose(handle);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (lpProcName == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::string file = (hModule == nullptr || hModule == ProgramBase()) ? std::string() : FileOfModule(hModule);
  if (hModule != nullptr && file.empty() && hModule != ProgramBase()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A reference of our own for the look-up, so that the object cannot go
  // away underneath it; it is not loaded again if it is not there any more.
  void* handle = dlopen(file.empty() ? nullptr : file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(handle, lpProcName);
  dlclose(handle);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}
}
