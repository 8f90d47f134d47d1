// The system's record that a class is served by a module file: the part of
// self-registration that differs between targets. On Linux it is an entry
// of the run-time system's class registry; on Windows the registry keys
// HKEY_CLASSES_ROOT\CLSID\{clsid} (default value: the class's name) and its
// InprocServer32 subkey (default value: the module file; ThreadingModel).
#pragma once

#include "guid.h"
#include "hresult.h"
#include "wintypes.h"

// Makes clsid an in-process server of modulePath, replacing an earlier
// entry of the same class.
HRESULT QorWriteServerEntry(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath, LPCSTR threadingModel);
// Removes the entry of clsid: S_OK when one was removed, S_FALSE when there
// was none (what unregistering wants anyway), a failure otherwise.
HRESULT QorRemoveServerEntry(REFCLSID clsid);

// COM made usable on the calling thread for the calls registration makes
// to the filter mapper, while the object lives. Windows needs the caller's
// thread in an apartment, which a registering host such as regsvr32 need
// not have set up; the run-time system of Linux needs nothing.
class CRegistrationApartment {
 public:
  CRegistrationApartment();
  ~CRegistrationApartment();
  CRegistrationApartment(const CRegistrationApartment&) = delete;
  CRegistrationApartment& operator=(const CRegistrationApartment&) = delete;

 private:
  // This object's initialisation is to be undone (only Windows initialises).
  [[maybe_unused]] bool m_bUninitialize = false;
};
