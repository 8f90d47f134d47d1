// CInprocServerTable: the in-process server modules loaded to create
// objects, by file. A module is loaded the first time one of its classes
// is asked for and stays loaded until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow has said S_OK for long enough, with no class object asked
// of it in between.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "com.h"
#include "module_services.h"

class CInprocServerTable {
 public:
  static CInprocServerTable& Instance();

  // Loads modulePath if needed and asks it for the class object of clsid.
  HRESULT GetClassObject(const std::string& modulePath, REFCLSID clsid, REFIID riid, void** ppv);
  // Default unload delay: a module stays mapped this long after it first
  // says it can be unloaded.
  static constexpr DWORD kDefaultUnloadDelayMs = 10 * 60 * 1000;

  // Unloads every module that has said it can be unloaded for at least
  // delayMs (INFINITE: the default delay; 0: at once).
  void FreeUnused(DWORD delayMs);

  std::vector<std::string> Loaded() const;
  bool IsLoaded(const std::string& modulePath) const;

 private:
  struct Module {
    HMODULE handle;                        // from LoadLibraryA; ours until freed
    LPFNGETCLASSOBJECT pfnGetClassObject;  // the module's DllGetClassObject
    LPFNCANUNLOADNOW pfnCanUnloadNow;      // the module's DllCanUnloadNow
    bool bUnloadable;                      // said S_OK, not used since
    std::chrono::steady_clock::time_point unloadableSince;  // when it first said so
  };

  CInprocServerTable() = default;
  HRESULT Load(const std::string& modulePath, Module* module);

  // Recursive: a module's load-time code or a class factory may create
  // objects of other modules.
  mutable std::recursive_mutex m_lock;
  std::map<std::string, Module> m_modules;  // by absolute file name
};
