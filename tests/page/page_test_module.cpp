// This test binary stands in for the module that serves the page: the base
// classes linked into it find the page's dialog and title in its resource
// table, and its class table serves the page.
#include "page/timeshift_page_resources.h"
#include "page/timeshift_property_page.h"
#include "platform/base/factory_template.h"

const MODULERESOURCES g_Resources = {kTimeshiftPageDialogs, kTimeshiftPageDialogCount, kTimeshiftPageStrings,
                                     kTimeshiftPageStringCount};

CFactoryTemplate g_Templates[] = {
    {L"Timeshift Property", &CLSID_TimeshiftPropertyPage, CTimeshiftPropertyPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
