// Windows build: Interface ids: from strmif.h and ocidl.h, defined in the
// import libraries strmiids and uuid.
#pragma once

// QOR_DEFINE_GUID comes along, as with platform/include.
#include "guid.h"
#include "windows_sdk.h"
