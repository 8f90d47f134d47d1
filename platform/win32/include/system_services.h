// Windows build: Sleep, GetTickCount, MulDiv and the display's resolution
// (GetDesktopWindow, GetDC, GetDeviceCaps, ReleaseDC) come from the SDK.
// There is no QorSetDisplayDpi: the display is the system's.
#pragma once

#include "windows_sdk.h"
