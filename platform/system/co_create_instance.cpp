// Object creation by class id: the system's own classes first, then the
// registered in-process servers, whose modules are loaded on demand.
#include "com.h"
#include "platform/system/builtin_classes.h"
#include "platform/system/class_registry.h"
#include "platform/system/inproc_server_table.h"

extern "C" HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                    LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Only in-process servers exist on this system.
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;

  if (const QorBuiltinClass* builtin = QorFindBuiltinClass(rclsid)) {
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    return builtin->create(riid, ppv);
  }

  QorInprocServer server;
  if (!CClassRegistry::Instance().Find(rclsid, &server)) return REGDB_E_CLASSNOTREG;

  IClassFactory* factory = nullptr;
  HRESULT hr = CInprocServerTable::Instance().GetClassObject(server.modulePath, rclsid, IID_IClassFactory,
                                                             reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (factory == nullptr) return E_UNEXPECTED;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

extern "C" void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD) {
  CInprocServerTable::Instance().FreeUnused(dwUnloadDelay);
}

extern "C" void CoFreeUnusedLibraries() { CoFreeUnusedLibrariesEx(INFINITE, 0); }
