// Windows build: The filter-graph interfaces (strmif.h).
#pragma once

#include "windows_sdk.h"
