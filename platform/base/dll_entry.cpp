#include "platform/base/dll_entry.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <new>

#include "platform/base/class_factory.h"

HINSTANCE g_hInst = nullptr;
DWORD g_amPlatform = VER_PLATFORM_WIN32_WINDOWS;
OSVERSIONINFO g_osInfo;

namespace {

void CallInitRoutines(BOOL bLoading) {
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate* pT = &g_Templates[i];
    if (pT->m_lpfnInit != nullptr) pT->m_lpfnInit(bLoading, pT->m_ClsID);
  }
}

}  // namespace

// How the loader reaches DllEntryPoint. These hooks live in this file, next
// to DllGetClassObject, because the linker takes an object out of the base
// library only for a symbol the module needs: the entry points pull them in.
#ifdef _WIN32
// The C run time's start-up code of the module calls DllMain once it has
// constructed the module's statics (and before destroying them on detach).
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv) {
  return DllEntryPoint(hInstance, dwReason, pv);
}
#else
namespace {

// The mapping base of the object this code was linked into: the module's
// handle, the same value the system's LoadLibraryA returns for it.
HINSTANCE ThisModule() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&CallInitRoutines), &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

// Run by the loader when this object is mapped and unmapped. The class
// table is constant data, ready before any code of the module runs.
__attribute__((constructor)) void OnModuleLoad() { DllEntryPoint(ThisModule(), DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void OnModuleUnload() { DllEntryPoint(g_hInst, DLL_PROCESS_DETACH, nullptr); }

}  // namespace
#endif

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
  switch (ulReason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(hInstance);
      g_hInst = hInstance;
      g_osInfo.dwOSVersionInfoSize = sizeof(g_osInfo);
      g_amPlatform = GetVersionExA(&g_osInfo) ? g_osInfo.dwPlatformId : VER_PLATFORM_WIN32_WINDOWS;
      CallInitRoutines(TRUE);
      break;
    case DLL_PROCESS_DETACH:
      CallInitRoutines(FALSE);
      break;
    default:
      break;
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
  if (pv == nullptr) return E_POINTER;
  *pv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate* pT = &g_Templates[i];
    if (pT->IsClassID(rClsID)) {
      CClassFactory* factory = new (std::nothrow) CClassFactory(pT);
      if (factory == nullptr) return E_OUTOFMEMORY;
      factory->AddRef();
      *pv = static_cast<IClassFactory*>(factory);
      return S_OK;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  // A class factory is an object of the module too, so a caller holding one
  // keeps the module loaded.
  return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK;
}
