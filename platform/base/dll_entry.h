// The module-side entry points served from the module's class table
// (g_Templates, g_cTemplates): DllGetClassObject, DllCanUnloadNow and the
// module's entry function DllEntryPoint.
//
// How DllEntryPoint is reached depends on the target. On Linux a module has
// no entry function the loader calls by name; the base library runs
// DllEntryPoint itself when the module is mapped (DLL_PROCESS_ATTACH, with
// the module's mapping base as its handle) and when it is unmapped
// (DLL_PROCESS_DETACH). On Windows the C run time's start-up code calls
// DllMain once it has constructed the module's statics, and DllMain hands
// over to DllEntryPoint.
#pragma once

#include "com.h"
#include "module_services.h"
#include "platform/base/factory_template.h"

// The module's handle, the platform id and the version data recorded by
// DllEntryPoint on process attach.
extern HINSTANCE g_hInst;
extern DWORD g_amPlatform;
extern OSVERSIONINFO g_osInfo;

// Process attach: turns off thread notifications, records the handle and
// the platform, then calls every init routine of the class table with TRUE.
// Process detach: calls them with FALSE. Always TRUE.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
