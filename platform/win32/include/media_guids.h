// Windows build: Media types, subtypes, format types, time formats,
// categories and system class ids (uuids.h with ksuuids.h).
#pragma once

#include "windows_sdk.h"
