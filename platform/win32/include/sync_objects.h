// Windows build: Kernel synchronisation objects: events, semaphores and
// the waits on them.
#pragma once

#include "windows_sdk.h"
