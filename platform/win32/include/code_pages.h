// Windows build: MultiByteToWideChar and WideCharToMultiByte (winnls.h).
#pragma once

#include "windows_sdk.h"
