/*
 * Fills a media type from a parsed sequence header. The format block is the fixed part of
 * MPEG2VIDEOINFO with the raw header bytes behind it, so its size follows info.cbHeader.
 */
#include "parser/video_media_type.h"

#include <cstring>

HRESULT BuildMpeg2VideoType(const SequenceHeaderInfo& info, CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  pmt->SetFormatType(&FORMAT_MPEG2Video);
  pmt->SetTemporalCompression(FALSE);
  const ULONG cbFormat = ULONG(MPEG2VIDEOINFO_FIXED_SIZE + info.cbHeader);
  BYTE* pb = pmt->AllocFormatBuffer(cbFormat);
  if (pb == nullptr) return E_OUTOFMEMORY;
  // Fields not set below, such as the target rectangle and the flags, must read as zero.
  std::memset(pb, 0, cbFormat);
  MPEG2VIDEOINFO* pvi = reinterpret_cast<MPEG2VIDEOINFO*>(pb);
  pvi->hdr.rcSource.right = LONG(info.width);
  pvi->hdr.rcSource.bottom = LONG(info.height);
  pvi->hdr.dwBitRate = info.bitRate;
  pvi->hdr.AvgTimePerFrame = info.rtFrame;
  // The pel aspect travels only in the ratio of the two resolutions.
  pvi->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pvi->hdr.bmiHeader.biWidth = LONG(info.width);
  pvi->hdr.bmiHeader.biHeight = LONG(info.height);
  // At 96 dots per inch, aspect code 2 arrives here as 3780 across and 2545 down; square pels give
  // 3780 for both.
  pvi->hdr.bmiHeader.biXPelsPerMeter = info.xPelsPerMeter;
  pvi->hdr.bmiHeader.biYPelsPerMeter = info.yPelsPerMeter;
  pvi->cbSequenceHeader = info.cbHeader;
  pvi->dwProfile = Mpeg2ProfileFromCode(info.profile);
  pvi->dwLevel = Mpeg2LevelFromCode(info.level);
  std::memcpy(pb + MPEG2VIDEOINFO_FIXED_SIZE, info.header, info.cbHeader);
  return S_OK;
}
