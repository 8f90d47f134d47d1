// The filter's registration record: what the module registers with the
// system's filter mapper and what IAMovieSetup reports. The real output
// pins are made at run time, one per stream; only "Input" matches a pin the
// filter really has.
#pragma once

#include "setup_records.h"

// "Qor MPEG TimeShift", merit 0x200000, pins "Input", "Audio Output" and
// "Video Output".
extern const AMOVIESETUP_FILTER sudTimeshiftFilter;
