// The module's resources: the property page's dialog and title, where the
// base classes linked into the module look them up.
#include "page/timeshift_page_resources.h"

const MODULERESOURCES g_Resources = {kTimeshiftPageDialogs, kTimeshiftPageDialogCount, kTimeshiftPageStrings,
                                     kTimeshiftPageStringCount};
