/*
 * Loads an in-process COM server and calls its exports directly, so creating an object needs no
 * registry lookup. Load fills the export pointers that the other calls go through. Before Load
 * they are null, and creation and registration return E_UNEXPECTED.
 */
#include "host/graph/timeshift_module.h"

#include <dlfcn.h>

namespace {

template <class Function>
Function Export(HMODULE hModule, LPCSTR name) {
  // A missing export stays null through both casts, which is what lets Load test for it.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, name)));
}

}  // namespace

CTimeshiftModule::~CTimeshiftModule() {
  if (m_hModule) FreeLibrary(m_hModule);
}

bool CTimeshiftModule::Load(const std::string& path, std::string* pError) {
  m_path = path;
  m_hModule = LoadLibraryA(path.c_str());
  if (m_hModule == nullptr) {
    const char* reason = dlerror();
    *pError = "cannot load the module " + path + (reason ? std::string(": ") + reason : std::string());
    return false;
  }
  m_pfnGetClassObject = Export<LPFNGETCLASSOBJECT>(m_hModule, "DllGetClassObject");
  m_pfnCanUnloadNow = Export<LPFNCANUNLOADNOW>(m_hModule, "DllCanUnloadNow");
  m_pfnRegister = Export<LPFNREGISTER>(m_hModule, "DllRegisterServer");
  m_pfnUnregister = Export<LPFNREGISTER>(m_hModule, "DllUnregisterServer");
  if (!m_pfnGetClassObject || !m_pfnCanUnloadNow || !m_pfnRegister || !m_pfnUnregister) {
    *pError = path + " is not an in-process server: it lacks one of the four Dll* exports";
    FreeLibrary(m_hModule);
    // Cleared so that the destructor does not free the same load twice.
    m_hModule = nullptr;
    return false;
  }
  return true;
}

HRESULT CTimeshiftModule::CreateInstance(REFCLSID clsid, REFIID riid, void** ppv) const {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (m_pfnGetClassObject == nullptr) return E_UNEXPECTED;
  CComRef<IClassFactory> factory;
  // The factory is asked for by class on each call. The null outer object below means the new
  // object is not aggregated.
  HRESULT hr = m_pfnGetClassObject(clsid, IID_IClassFactory, factory.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, riid, ppv);
}

HRESULT CTimeshiftModule::RegisterServer() const { return m_pfnRegister ? m_pfnRegister() : E_UNEXPECTED; }

HRESULT CTimeshiftModule::UnregisterServer() const { return m_pfnUnregister ? m_pfnUnregister() : E_UNEXPECTED; }

// With no export resolved there is nothing to keep loaded, hence S_OK here rather than
// E_UNEXPECTED.
HRESULT CTimeshiftModule::CanUnloadNow() const { return m_pfnCanUnloadNow ? m_pfnCanUnloadNow() : S_OK; }
