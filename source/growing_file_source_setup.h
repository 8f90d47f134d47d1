// The source's registration record: what the module registers with the
// system's filter mapper and what IAMovieSetup reports.
#pragma once

#include "setup_records.h"

// "Qor Growing File Source", merit MERIT_DO_NOT_USE, one output pin
// "Output" of MEDIATYPE_Stream / MEDIASUBTYPE_MPEG2_PROGRAM.
extern const AMOVIESETUP_FILTER sudGrowingFileSource;
