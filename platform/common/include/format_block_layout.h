// The layout of the format blocks, checked in both builds (against our
// definitions here, against the SDK's on Windows): what travels in
// AM_MEDIA_TYPE::pbFormat must agree byte for byte.
#pragma once

#include <cstddef>

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
// bmiHeader starts at 72 and takes 40 bytes, so the block ends at 112 with no tail padding.
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "VIDEOINFOHEADER2 is 112 bytes");
static_assert(offsetof(VIDEOINFOHEADER2, dwBitRate) == 32, "layout");
// Two DWORDs from 32 end at 40, already a multiple of 8, so the 64-bit field needs no padding
// before it.
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40, "layout");
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48, "layout");
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56, "layout");
// The union counts once: 56 plus four DWORDs is 72.
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwStartTimeCode) == 112, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, cbSequenceHeader) == 116, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwProfile) == 120, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwLevel) == 124, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwFlags) == 128, "layout");
// SIZE_MPEG2VIDEOINFO and MPEG2VIDEOINFO_FIXED_SIZE both build on this offset. sizeof would give
// 136, as it includes the one-element array.
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132, "layout");
// Without one-byte packing the DWORD members would round the size up to 20.
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes, packed");
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4, "layout");
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12, "layout");
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16, "layout");
static_assert(sizeof(MPEG1WAVEFORMAT) == 40, "MPEG1WAVEFORMAT is 40 bytes");
// The MPEG fields follow the 18-byte WAVEFORMATEX directly; they add 22 bytes, which makes 40.
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadLayer) == 18, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwHeadBitrate) == 20, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadMode) == 24, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadModeExt) == 26, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, wHeadEmphasis) == 28, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadFlags) == 30, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwPTSLow) == 32, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwPTSHigh) == 36, "layout");
