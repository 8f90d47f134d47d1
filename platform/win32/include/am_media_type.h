// Windows build: AM_MEDIA_TYPE and ALLOCATOR_PROPERTIES (strmif.h).
#pragma once

#include "windows_sdk.h"
