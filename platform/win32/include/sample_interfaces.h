// Windows build: Media samples, allocators, IMemInputPin and IAsyncReader
// (strmif.h).
#pragma once

#include "windows_sdk.h"
