// Windows build: Event codes a filter reports to its graph (evcode.h).
#pragma once

#include "windows_sdk.h"
