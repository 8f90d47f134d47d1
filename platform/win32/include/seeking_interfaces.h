// Windows build: IMediaSeeking and its flags (strmif.h).
#pragma once

#include "windows_sdk.h"
