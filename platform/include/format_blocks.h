// Format blocks that travel as bytes inside AM_MEDIA_TYPE::pbFormat. Their
// layouts are byte-exact little-endian copies of the SDK's, checked below.
#pragma once

#include <cstddef>

#include "wintypes.h"

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct alignas(8) VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "VIDEOINFOHEADER2 is 112 bytes");
static_assert(offsetof(VIDEOINFOHEADER2, dwBitRate) == 32, "layout");
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40, "layout");
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48, "layout");
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56, "layout");
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72, "layout");

struct MPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  DWORD dwSequenceHeader[1];
};
static_assert(offsetof(MPEG2VIDEOINFO, dwStartTimeCode) == 112, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, cbSequenceHeader) == 116, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwProfile) == 120, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwLevel) == 124, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwFlags) == 128, "layout");
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132, "layout");
#include "mpeg2_profile_level.h"

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct MPEG1WAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD fwHeadLayer;
  DWORD dwHeadBitrate;
  WORD fwHeadMode;
  WORD fwHeadModeExt;
  WORD wHeadEmphasis;
  WORD fwHeadFlags;
  DWORD dwPTSLow;
  DWORD dwPTSHigh;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes, packed");
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4, "layout");
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12, "layout");
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16, "layout");
static_assert(sizeof(MPEG1WAVEFORMAT) == 40, "MPEG1WAVEFORMAT is 40 bytes");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadLayer) == 18, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwHeadBitrate) == 20, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadMode) == 24, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadModeExt) == 26, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, wHeadEmphasis) == 28, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, fwHeadFlags) == 30, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwPTSLow) == 32, "layout");
static_assert(offsetof(MPEG1WAVEFORMAT, dwPTSHigh) == 36, "layout");

#define WAVE_FORMAT_UNKNOWN 0x0000
#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_MPEG 0x0050
#define WAVE_FORMAT_MPEGLAYER3 0x0055
#define WAVE_FORMAT_DOLBY_AC3_SPDIF 0x0092
#define WAVE_FORMAT_DVD_DTS 0x2001

#define ACM_MPEG_LAYER1 0x0001
#define ACM_MPEG_LAYER2 0x0002
#define ACM_MPEG_LAYER3 0x0004
#define ACM_MPEG_STEREO 0x0001
#define ACM_MPEG_JOINTSTEREO 0x0002
#define ACM_MPEG_DUALCHANNEL 0x0004
#define ACM_MPEG_SINGLECHANNEL 0x0008
#define ACM_MPEG_PRIVATEBIT 0x0001
#define ACM_MPEG_COPYRIGHT 0x0002
#define ACM_MPEG_ORIGINALHOME 0x0004
#define ACM_MPEG_PROTECTIONBIT 0x0008
#define ACM_MPEG_ID_MPEG1 0x0010
