// Registering a filter's setup data with the filter mapper, as
// IAMovieSetup::Register and module self-registration do.
#pragma once

#include "mapper_interfaces.h"
#include "setup_records.h"

// Registers (bRegister TRUE) or unregisters the filter described by psetupdata
// in the default filter category through the given mapper. Unregistering a
// filter that is not registered is not a failure.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister);
