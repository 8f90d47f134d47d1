#include "platform/base/server_registration.h"

#include "module_services.h"

HRESULT QorWriteServerEntry(REFCLSID clsid, LPCWSTR name, HMODULE hModule, LPCSTR threadingModel) {
  char achFileName[MAX_PATH * 4];
  // A path that fills the whole buffer was cut short. The length tells it:
  // a successful call need not clear an error left by an earlier one.
  const DWORD cchPath = GetModuleFileNameA(hModule, achFileName, sizeof(achFileName));
  if (cchPath == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (cchPath >= sizeof(achFileName)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  return QorRegisterInprocServer(clsid, name, achFileName, threadingModel);
}

HRESULT QorRemoveServerEntry(REFCLSID clsid) { return QorUnregisterInprocServer(clsid); }

CRegistrationApartment::CRegistrationApartment() {}

CRegistrationApartment::~CRegistrationApartment() {}
