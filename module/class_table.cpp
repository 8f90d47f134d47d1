// The module's class table and its self-registration. The base classes
// serve DllGetClassObject, DllCanUnloadNow and the entry function from the
// table; the module adds the two registration exports.
#include "module_services.h"
#include "page/timeshift_property_page.h"
#include "platform/base/dll_setup.h"
#include "platform/base/factory_template.h"
#include "source/growing_file_source.h"
#include "source/growing_file_source_setup.h"
#include "source/source_guids.h"
#include "timeshift/timeshift_filter.h"
#include "timeshift/timeshift_guids.h"
#include "timeshift/timeshift_setup.h"

// The filter first, then its page, then the source that follows a growing
// recording; the two filters have registration data for the filter mapper.
CFactoryTemplate g_Templates[] = {
    {L"Qor MPEG TimeShift", &CLSID_QorMpegTimeshift, CTimeshiftFilter::CreateInstance, nullptr, &sudTimeshiftFilter},
    {L"Timeshift Property", &CLSID_TimeshiftPropertyPage, CTimeshiftPropertyPage::CreateInstance, nullptr, nullptr},
    {L"Qor Growing File Source", &CLSID_QorGrowingFileSource, CGrowingFileSource::CreateInstance, nullptr,
     &sudGrowingFileSource},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
