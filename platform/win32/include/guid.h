// Windows build: GUID, IID, CLSID, IsEqualGUID and the GUID comparison
// operators come from the SDK (guiddef.h); the SDK's own GUIDs are declared
// by its headers and defined in the import libraries.
#pragma once

#include "windows_sdk.h"

// Defines a named GUID constant of our own with one definition program-wide,
// exactly as platform/include/guid.h does.
#define QOR_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// Formats a GUID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} into a buffer of
// at least 39 characters; returns the buffer. Not the SDK's: the run-time
// system's (platform/system/guid_format.cpp), which the Windows test
// programs link; the module does not use it.
char* GuidToString(REFGUID guid, char* buffer, size_t size);
