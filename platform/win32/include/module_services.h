// Windows build: module handles, DLL_PROCESS_* reasons, GetVersionExA,
// GetModuleFileNameA, LoadLibraryA and the declarations of the four entry
// points of an in-process server (objbase.h, olectl.h) come from the SDK.
#pragma once

// QOR_DEFINE_GUID comes along, as with platform/include.
#include "guid.h"
#include "windows_sdk.h"

// What a module's definitions of its entry points carry. A module's exports
// are listed in its .def file on Windows, so nothing more is needed here.
#define QOR_MODULE_ENTRY extern "C"
