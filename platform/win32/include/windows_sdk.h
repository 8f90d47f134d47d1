// The Windows SDK headers that carry every name the product and the base
// classes use, in the order the SDK needs them. On Windows the thin headers
// beside this one stand in for platform/include: each includes this file and
// adds only the few names of our own that the SDK does not have.
#pragma once

#ifndef _WIN32
#error "platform/win32/include is for the Windows build only"
#endif
// min and max are functions of the standard library in our code, not macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <ocidl.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <strmif.h>
#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <ks.h>
#include <ksmedia.h>
