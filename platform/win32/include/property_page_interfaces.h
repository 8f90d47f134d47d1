// Windows build: ISpecifyPropertyPages, IPropertyPage, IPropertyPageSite,
// CAUUID, PROPPAGEINFO (ocidl.h).
#pragma once

#include "windows_sdk.h"
