// Windows build: HRESULT codes: COM's and Win32's (winerror.h) and the
// filter graph's VFW_* codes (vfwmsgs.h).
#pragma once

#include "windows_sdk.h"
