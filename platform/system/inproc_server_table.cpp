#include "platform/system/inproc_server_table.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/system/system_registry.h"

namespace {

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A module export as its real type; the detour through a generic function
// type says that the conversion is meant.
template <class Function>
Function EntryPoint(HMODULE module, LPCSTR name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

CInprocServerTable& CInprocServerTable::Instance() {
  // Never destroyed: modules still loaded at exit are left to the loader.
  static CInprocServerTable* table = new CInprocServerTable;
  return *table;
}

HRESULT CInprocServerTable::Load(const std::string& modulePath, Module* module) {
  HMODULE handle = LoadLibraryA(modulePath.c_str());
  if (handle == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto getClassObject = EntryPoint<LPFNGETCLASSOBJECT>(handle, "DllGetClassObject");
  auto canUnloadNow = EntryPoint<LPFNCANUNLOADNOW>(handle, "DllCanUnloadNow");
  if (getClassObject == nullptr || canUnloadNow == nullptr) {
    FreeLibrary(handle);
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  *module = {handle, getClassObject, canUnloadNow, false, {}};
  return S_OK;
}

HRESULT CInprocServerTable::GetClassObject(const std::string& modulePath, REFCLSID clsid, REFIID riid, void** ppv) {
  const std::string path = Canonical(modulePath);
  // Held until the module has handed out its class object: from then on a
  // live object of the module keeps it from saying it can be unloaded.
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  auto it = m_modules.find(path);
  if (it == m_modules.end()) {
    Module module;
    HRESULT hr = Load(path, &module);
    if (FAILED(hr)) return hr;
    it = m_modules.emplace(path, module).first;
  }
  // In use again: its unload delay starts over.
  it->second.bUnloadable = false;
  return it->second.pfnGetClassObject(clsid, riid, ppv);
}

void CInprocServerTable::FreeUnused(DWORD delayMs) {
  if (delayMs == INFINITE) delayMs = kDefaultUnloadDelayMs;
  const auto now = std::chrono::steady_clock::now();
  // The module is unmapped under the table's lock, so that a load of the
  // same file on another thread runs its start-up code strictly after this
  // copy's exit code (the lock is recursive, so exit code may still create
  // objects itself).
  // Exit code may change the table, so the walk starts over after each
  // unload; every module is asked at most once.
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<std::string> asked;
  for (;;) {
    auto it = m_modules.begin();
    while (it != m_modules.end() && std::find(asked.begin(), asked.end(), it->first) != asked.end()) ++it;
    if (it == m_modules.end()) break;
    asked.push_back(it->first);
    Module& module = it->second;
    if (module.pfnCanUnloadNow() != S_OK) {
      module.bUnloadable = false;
      continue;
    }
    if (delayMs != 0) {
      if (!module.bUnloadable) {
        module.bUnloadable = true;
        module.unloadableSince = now;
        continue;
      }
      if (now - module.unloadableSince < std::chrono::milliseconds(delayMs)) continue;
    }
    HMODULE handle = module.handle;
    m_modules.erase(it);
    FreeLibrary(handle);
  }
}

std::vector<std::string> CInprocServerTable::Loaded() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<std::string> paths;
  for (const auto& entry : m_modules) paths.push_back(entry.first);
  return paths;
}

bool CInprocServerTable::IsLoaded(const std::string& modulePath) const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_modules.count(Canonical(modulePath)) != 0;
}

std::vector<std::string> QorListLoadedServerModules() { return CInprocServerTable::Instance().Loaded(); }

bool QorIsServerModuleLoaded(LPCSTR modulePath) {
  return modulePath != nullptr && CInprocServerTable::Instance().IsLoaded(modulePath);
}
