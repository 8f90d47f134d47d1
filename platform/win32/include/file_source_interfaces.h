// Windows build: IFileSourceFilter (strmif.h).
#pragma once

#include "windows_sdk.h"
