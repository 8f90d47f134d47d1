// Self-registration of a module from its class table, as its
// DllRegisterServer (TRUE) and DllUnregisterServer (FALSE) do.
#pragma once

#include "com.h"

// Registering: every class of g_Templates becomes an in-process server of
// this module's file (threading model "Both"); then every entry with setup
// data is unregistered from the filter mapper and registered again in the
// default filter category. Unregistering: the filters leave the mapper,
// then the server entries go. The first failure stops the walk and is
// returned.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);
