// Profiles and levels of MPEG2VIDEOINFO::dwProfile / dwLevel with the SDK's
// values, and the size of the block before its sequence header; for both
// builds (the MinGW-w64 dvdmedia.h declares none of them).
#pragma once

#include <cstddef>

// Size of an MPEG2VIDEOINFO whose sequence header holds cb bytes.
#ifndef SIZE_MPEG2VIDEOINFO
#define SIZE_MPEG2VIDEOINFO(pv) (offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + (pv)->cbSequenceHeader)
#endif
// The bytes of an MPEG2VIDEOINFO before its sequence header; ours.
#define MPEG2VIDEOINFO_FIXED_SIZE (offsetof(MPEG2VIDEOINFO, dwSequenceHeader))

enum AM_MPEG2Profile {
  AM_MPEG2Profile_Simple = 1,
  AM_MPEG2Profile_Main = 2,
  AM_MPEG2Profile_SNRScalable = 3,
  AM_MPEG2Profile_SpatiallyScalable = 4,
  AM_MPEG2Profile_High = 5
};
enum AM_MPEG2Level {
  AM_MPEG2Level_Low = 1,
  AM_MPEG2Level_Main = 2,
  AM_MPEG2Level_High1440 = 3,
  AM_MPEG2Level_High = 4
};
