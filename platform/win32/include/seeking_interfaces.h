// Windows build: IMediaSeeking and its flags (strmif.h).
#pragma once

// SafeRelease and QOR_DEFINE_GUID come along, as with platform/include.
#include "com.h"
#include "windows_sdk.h"
