// The identity of the module's growing-file source. Chosen once; never change
// it, as registrations and hosts store it.
#pragma once

#include "guid.h"

// {64DEE08A-26CA-465E-8B1B-0C6DE928AA35}: "Qor Growing File Source".
QOR_DEFINE_GUID(CLSID_QorGrowingFileSource, 0x64dee08a, 0x26ca, 0x465e, 0x8b, 0x1b, 0x0c, 0x6d, 0xe9, 0x28, 0xaa, 0x35);
