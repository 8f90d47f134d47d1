// Windows build: Interface ids: from strmif.h and ocidl.h, defined in the
// import libraries strmiids and uuid.
#pragma once

#include "windows_sdk.h"
