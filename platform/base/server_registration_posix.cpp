/*
 * Forwards each registration call unchanged to the run-time system's class registry and hands back
 * its result; the apartment object has nothing to set up or undo.
 */
#include "platform/base/server_registration.h"

#include "platform/system/system_registry.h"

HRESULT QorWriteServerEntry(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath, LPCSTR threadingModel) {
  return QorRegisterInprocServer(clsid, name, modulePath, threadingModel);
}

HRESULT QorRemoveServerEntry(REFCLSID clsid) { return QorUnregisterInprocServer(clsid); }

CRegistrationApartment::CRegistrationApartment() {}

CRegistrationApartment::~CRegistrationApartment() {}
