// Windows build: the filter mapper's records (REGPINTYPES, REGFILTERPINS,
// REGFILTER2...) and the MERIT_* values come from strmif.h. The AMOVIESETUP_*
// names belong to the base classes, which are ours, so they are declared
// here as in platform/include/setup_records.h.
#pragma once

// QOR_DEFINE_GUID comes along, as with platform/include.
#include "guid.h"
#include "windows_sdk.h"

#include "movie_setup_records.h"
