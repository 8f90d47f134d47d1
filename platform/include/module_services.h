// Modules (in-process servers) and what a module asks of the system about
// itself: its entry-point reasons, its handle and file name, the version of
// the system it runs on. A module handle is the address at which the module
// is mapped, as on Windows; 0 stands for the program itself where a call
// allows it.
#pragma once

#include "guid.h"
#include "hresult.h"
#include "wintypes.h"

// Reasons passed to a module's entry function.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;

typedef INT_PTR(WINAPI* FARPROC)();

// The four entry points every in-process server module exports. Declared
// here with default visibility so that a module built with hidden symbols
// still exports its own definitions of them.
#define QOR_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
QOR_MODULE_ENTRY HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
QOR_MODULE_ENTRY HRESULT STDAPICALLTYPE DllCanUnloadNow();
QOR_MODULE_ENTRY HRESULT STDAPICALLTYPE DllRegisterServer();
QOR_MODULE_ENTRY HRESULT STDAPICALLTYPE DllUnregisterServer();

typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();

extern "C" {

// Threads do not notify modules here; the call only records that the module
// asked, so that a host can see it.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

// Fills the structure when dwOSVersionInfoSize is at least its size; FALSE
// (and ERROR_INSUFFICIENT_BUFFER) otherwise.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// The file a module was loaded from (NULL: the program). Returns the length
// copied without the terminating zero; when the buffer is too small the name
// is cut, still terminated, nSize is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// Loads a module (counted: each load needs one FreeLibrary) and returns its
// handle, or NULL with the last error set.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// The calling thread's last error code.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);

// What a module's registration code writes into the system's class registry
// (on Windows: the InprocServer32 keys it writes itself). Makes clsid an
// in-process server of modulePath (stored as an absolute path), replacing an
// earlier entry of the same class.
HRESULT QorRegisterInprocServer(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath, LPCSTR threadingModel);
// Removes the server entry of clsid: S_OK when one was removed, S_FALSE when
// there was none.
HRESULT QorUnregisterInprocServer(REFCLSID clsid);
}
