// The system's record that a class is served by a module file: the part of
// self-registration that differs between targets. On Linux it is an entry
// of the run-time system's class registry; on Windows the registry keys
// HKEY_CLASSES_ROOT\CLSID\{clsid} (default value: the class's name) and its
// InprocServer32 subkey (default value: the module file; ThreadingModel).
#pragma once

#include "guid.h"
#include "hresult.h"
#include "wintypes.h"

// Makes clsid an in-process server of the file hModule was loaded from,
// replacing an earlier entry of the same class. Each target names the file
// in its own form: Windows in UTF-16, whatever the folder's name (an 8-bit
// path in the ANSI code page would turn other characters into '?', and the
// class could not be created); Linux as the bytes of the path.
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when the path is too long
// to be named, before anything is written.
HRESULT QorWriteServerEntry(REFCLSID clsid, LPCWSTR name, HMODULE hModule, LPCSTR threadingModel);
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
