// CInprocServerTable: the in-process server modules loaded to create
// objects, by file. A module is loaded the first time one of its classes
// is asked for and stays loaded until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow says S_OK.
#pragma once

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
  // Unloads every module that says it can be unloaded.
  void FreeUnused();

  std::vector<std::string> Loaded() const;
  bool IsLoaded(const std::string& modulePath) const;

 private:
  struct Module {
    HMODULE handle;                        // from LoadLibraryA; ours until freed
    LPFNGETCLASSOBJECT pfnGetClassObject;  // the module's DllGetClassObject
    LPFNCANUNLOADNOW pfnCanUnloadNow;      // the module's DllCanUnloadNow
  };

  CInprocServerTable() = default;
  HRESULT Load(const std::string& modulePath, Module* module);

  // Recursive: a module's load-time code or a class factory may create
  // objects of other modules.
  mutable std::recursive_mutex m_lock;
  std::map<std::string, Module> m_modules;  // by absolute file name
};
