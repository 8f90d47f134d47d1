// Windows build: Media types, subtypes, format types, time formats,
// categories and system class ids (uuids.h with ksuuids.h).
#pragma once

// QOR_DEFINE_GUID comes along, as with platform/include.
#include "guid.h"
#include "windows_sdk.h"
