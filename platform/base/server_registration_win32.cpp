#include "platform/base/server_registration.h"

#include <cwchar>

#include "com.h"

namespace {

// "CLSID\{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" under HKEY_CLASSES_ROOT.
bool ClassKeyName(REFCLSID clsid, WCHAR (&name)[64]) {
  WCHAR guid[40];
  if (StringFromGUID2(clsid, guid, 40) == 0) return false;
  return std::swprintf(name, 64, L"CLSID\\%ls", guid) > 0;
}

HRESULT FromWin32(LONG lError) { return lError == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lError); }

// Sets the key's default value (wide) or a named value (8-bit) to text.
HRESULT SetValueW(HKEY hKey, LPCWSTR text) {
  const DWORD cb = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR));
  return FromWin32(RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), cb));
}

HRESULT SetValueA(HKEY hKey, LPCSTR valueName, LPCSTR text) {
  const DWORD cb = static_cast<DWORD>(lstrlenA(text) + 1);
  return FromWin32(RegSetValueExA(hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), cb));
}

}  // namespace

HRESULT QorWriteServerEntry(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath, LPCSTR threadingModel) {
  WCHAR keyName[64];
  if (!ClassKeyName(clsid, keyName)) return E_UNEXPECTED;
  HKEY hClass = nullptr;
  HRESULT hr = FromWin32(RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_WRITE, nullptr, &hClass, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetValueW(hClass, name);
  HKEY hServer = nullptr;
  if (SUCCEEDED(hr)) {
    hr = FromWin32(RegCreateKeyExW(hClass, L"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &hServer, nullptr));
  }
  if (SUCCEEDED(hr)) hr = SetValueA(hServer, nullptr, modulePath);
  if (SUCCEEDED(hr)) hr = SetValueA(hServer, "ThreadingModel", threadingModel);
  if (hServer != nullptr) RegCloseKey(hServer);
  RegCloseKey(hClass);
  return hr;
}

HRESULT QorRemoveServerEntry(REFCLSID clsid) {
  WCHAR keyName[64];
  if (!ClassKeyName(clsid, keyName)) return E_UNEXPECTED;
  // The key goes with everything under it, whatever a host added there.
  const LONG lError = RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName);
  if (lError == ERROR_FILE_NOT_FOUND) return S_FALSE;
  return FromWin32(lError);
}

CRegistrationApartment::CRegistrationApartment() {
  // S_FALSE (already initialised) must be balanced too; a thread already in
  // the multithreaded apartment (RPC_E_CHANGED_MODE) is usable as it is.
  const HRESULT hr = CoInitialize(nullptr);
  m_bUninitialize = SUCCEEDED(hr);
}

CRegistrationApartment::~CRegistrationApartment() {
  if (m_bUninitialize) CoUninitialize();
}
