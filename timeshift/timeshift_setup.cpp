#include "timeshift/timeshift_setup.h"

#include "media_guids.h"
#include "timeshift/timeshift_guids.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInputType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM};
const AMOVIESETUP_MEDIATYPE kAudioType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload};
const AMOVIESETUP_MEDIATYPE kVideoType = {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kInputType},
    {const_cast<LPWSTR>(L"Audio Output"), FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, &kAudioType},
    {const_cast<LPWSTR>(L"Video Output"), FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, &kVideoType},
};

}  // namespace

// 0x200000 is the number every registration of this filter has carried; the
// SDK names it MERIT_DO_NOT_USE, so automatic graph building never picks the
// filter on its own and hosts insert it by class id.
const AMOVIESETUP_FILTER sudTimeshiftFilter = {&CLSID_QorMpegTimeshift, L"Qor MPEG TimeShift", MERIT_DO_NOT_USE,
                                               3, kPins};
