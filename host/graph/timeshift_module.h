// CTimeshiftModule: QorMpegTimeshift.ax as a host sees it. Loaded through
// the system's module loader and reached only through its four exports:
// objects come from the class factories DllGetClassObject hands out, and
// registration goes through DllRegisterServer / DllUnregisterServer. Every
// object made from the module must be released before this is destroyed,
// which unloads the module.
#pragma once

#include <string>

#include "com.h"
#include "platform/base/com_ref.h"
#include "module_services.h"

class CTimeshiftModule {
 public:
  CTimeshiftModule() = default;
  ~CTimeshiftModule();
  CTimeshiftModule(const CTimeshiftModule&) = delete;
  CTimeshiftModule& operator=(const CTimeshiftModule&) = delete;

  // Loads the module file and finds its four exports; false with a
  // one-line reason otherwise.
  bool Load(const std::string& path, std::string* pError);
  const std::string& Path() const { return m_path; }
  HMODULE Handle() const { return m_hModule; }

  // A new object of a class the module serves, through its class factory.
  HRESULT CreateInstance(REFCLSID clsid, REFIID riid, void** ppv) const;
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;
  HRESULT CanUnloadNow() const;

 private:
  typedef HRESULT(STDAPICALLTYPE* LPFNREGISTER)();

  std::string m_path;                          // the file loaded
  HMODULE m_hModule = nullptr;                 // owned: one load
  LPFNGETCLASSOBJECT m_pfnGetClassObject = nullptr;  // the module's export
  LPFNCANUNLOADNOW m_pfnCanUnloadNow = nullptr;      // the module's export
  LPFNREGISTER m_pfnRegister = nullptr;              // DllRegisterServer
  LPFNREGISTER m_pfnUnregister = nullptr;            // DllUnregisterServer
};
