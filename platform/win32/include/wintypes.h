// Windows build: Windows integer, handle and string types and the COM
// calling conventions (STDMETHODCALLTYPE and WINAPI are __stdcall here). LONG
// and DWORD are the SDK's 32-bit long types; REFERENCE_TIME comes from
// strmif.h.
#pragma once

#include "windows_sdk.h"
