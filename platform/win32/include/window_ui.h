// Windows build: Windows, dialogs and the standard controls (winuser.h).
// Without UNICODE the unsuffixed names are the A forms, as in
// platform/include.
#pragma once

#include "windows_sdk.h"
