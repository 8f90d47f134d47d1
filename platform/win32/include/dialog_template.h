// Windows build: MAKEINTRESOURCE and the dialog functions come from the SDK
// (winuser.h). The module's resources are stated as data in
// module_resource_tables.h, from which the build makes the module's real
// resources; LPCDLGTEMPLATE is the SDK's binary template here.
#pragma once

#include "module_resource_tables.h"
#include "windows_sdk.h"
