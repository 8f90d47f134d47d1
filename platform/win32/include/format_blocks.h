// Windows build: the format blocks come from the SDK (BITMAPINFOHEADER from
// wingdi.h, VIDEOINFOHEADER2 and MPEG2VIDEOINFO from dvdmedia.h,
// WAVEFORMATEX and MPEG1WAVEFORMAT from mmreg.h), checked against the same
// layout as ours.
#pragma once

#include <cstddef>

#include "windows_sdk.h"

#include "format_block_layout.h"
#include "mpeg2_profile_level.h"
