#include "platform/base/server_registration.h"

#include <cwchar>
#include <memory>
#include <new>

#include "com.h"

namespace {

// "CLSID\{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" under HKEY_CLASSES_ROOT.
bool ClassKeyName(REFCLSID clsid, WCHAR (&name)[64]) {
  WCHAR guid[40];
  if (StringFromGUID2(clsid, guid, 40) == 0) return false;
  return std::swprintf(name, 64, L"CLSID\\%ls", guid) > 0;
}

HRESULT FromWin32(LONG lError) { return lError == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lError); }

// Sets the key's default value (valueName null) or a named value to text.
HRESULT SetValueW(HKEY hKey, LPCWSTR valueName, LPCWSTR text) {
  const DWORD cb = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR));
  return FromWin32(RegSetValueExW(hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), cb));
}

// The longest path Windows names (with the \\?\ form), plus the
// terminating null.
constexpr DWORD kMaxModulePath = 32768;

}  // namespace

HRESULT QorWriteServerEntry(REFCLSID clsid, LPCWSTR name, HMODULE hModule, LPCSTR threadingModel) {
  std::unique_ptr<WCHAR[]> modulePath(new (std::nothrow) WCHAR[kMaxModulePath]);
  if (!modulePath) return E_OUTOFMEMORY;
  // A path that fills the whole buffer was cut short. The length tells it:
  // a successful call need not clear an error left by an earlier one.
  const DWORD cchPath = GetModuleFileNameW(hModule, modulePath.get(), kMaxModulePath);
  if (cchPath == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (cchPath >= kMaxModulePath) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  // The threading model is one of COM's few ASCII names.
  WCHAR model[32] = {};
  for (size_t i = 0; threadingModel[i] != '\0'; ++i) {
    if (i + 1 >= sizeof(model) / sizeof(model[0])) return E_INVALIDARG;
    model[i] = static_cast<WCHAR>(static_cast<unsigned char>(threadingModel[i]));
  }
  WCHAR keyName[64];
  if (!ClassKeyName(clsid, keyName)) return E_UNEXPECTED;
  HKEY hClass = nullptr;
  HRESULT hr = FromWin32(RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_WRITE, nullptr, &hClass, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetValueW(hClass, nullptr, name);
  HKEY hServer = nullptr;
  if (SUCCEEDED(hr)) {
    hr = FromWin32(RegCreateKeyExW(hClass, L"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &hServer, nullptr));
  }
  if (SUCCEEDED(hr)) hr = SetValueW(hServer, nullptr, modulePath.get());
  if (SUCCEEDED(hr)) hr = SetValueW(hServer, L"ThreadingModel", model);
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
