#include "source/growing_file_source_setup.h"

#include "media_guids.h"
#include "source/source_guids.h"

namespace {

const AMOVIESETUP_MEDIATYPE kOutputType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kOutputType},
};

}  // namespace

// As the splitter: automatic graph building never picks the source by
// itself (it would offer every file as a program stream); a player that
// wants to follow a recording inserts it by class id.
const AMOVIESETUP_FILTER sudGrowingFileSource = {&CLSID_QorGrowingFileSource, L"Qor Growing File Source",
                                                 MERIT_DO_NOT_USE, 1, kPins};
