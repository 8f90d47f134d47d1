// Windows build: IFilterMapper2 and the registration records it takes
// (strmif.h).
#pragma once

#include "windows_sdk.h"
