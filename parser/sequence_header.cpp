#include "parser/sequence_header.h"

#include <cstring>

const REFERENCE_TIME FrameDurations[16] = {
    0, 417083, 416666, 400000, 333667, 333333, 200000, 166833, 166666,
    0, 0, 0, 0, 0, 0, 0};

const LONG AspectRatios[16] = {
    0, 393700, 265156, 276810, 299802, 317125, 332164, 351770, 369093,
    386416, 403739, 421062, 442912, 455707, 473030, 0};

bool FindStartCode(const BYTE** pp, LONG* pcb) {
  const BYTE* p = *pp;
  LONG cb = *pcb;
  while (cb > 4 && !(p[0] == 0 && p[1] == 0 && p[2] == 1)) {
    ++p;
    --cb;
  }
  *pp = p;
  *pcb = cb;
  return cb >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1;
}

namespace {

LONG FindStartCodeOf(BYTE code, const BYTE* p, LONG cb) {
  for (LONG i = 0; i + 4 <= cb; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == code) return i;
  }
  return -1;
}

// The horizontal dots per inch of the user's display.
INT DisplayDotsPerInch() {
  HWND hwnd = GetDesktopWindow();
  HDC hdc = GetDC(hwnd);
  INT dpi = GetDeviceCaps(hdc, LOGPIXELSX);
  ReleaseDC(hwnd, hdc);
  return dpi;
}

}  // namespace

LONG FindSequenceHeaderCode(const BYTE* p, LONG cb) { return FindStartCodeOf(0xB3, p, cb); }

LONG FindPictureStartCode(const BYTE* p, LONG cb) { return FindStartCodeOf(0x00, p, cb); }

bool ParseSequenceHeader(const BYTE* p, LONG cb, SequenceHeaderInfo* pInfo) {
  if (cb < 12) return false;
  // 00 00 01 B3 | horizontal_size[12] vertical_size[12] |
  // aspect_ratio_information[4] frame_rate_code[4] |
  // bit_rate_value[18] marker vbv_buffer_size[10] constrained
  // load_intra_quantiser_matrix [intra[64]] load_non_intra_quantiser_matrix ...
  if ((p[10] & 0x20) == 0) return false;
  SequenceHeaderInfo info{};
  info.width = (DWORD(p[4]) << 4) | (p[5] >> 4);
  info.height = (DWORD(p[5] & 0x0F) << 8) | p[6];
  BYTE rate = p[7];
  // Codes above 8 are reserved; they are read as the code with bit 3 clear.
  if ((rate & 0x0F) > 8) rate &= ~0x08;
  const DWORD aspect = rate >> 4;
  const DWORD frameRate = rate & 0x0F;
  if (aspect == 0 || frameRate == 0) return false;
  info.rtFrame = FrameDurations[frameRate];
  const DWORD bitRateValue = (DWORD(p[8]) << 10) | (DWORD(p[9]) << 2) | (p[10] >> 6);
  // 0x3FFFF marks a variable bit rate without a figure.
  info.bitRate = bitRateValue == 0x3FFFF ? 0 : bitRateValue * 400;
  const INT dpi = DisplayDotsPerInch();
  info.xPelsPerMeter = MulDiv(dpi, 3937, 100);
  info.yPelsPerMeter = MulDiv(dpi, AspectRatios[aspect], 10000);
  if ((p[11] & 3) == 0) {
    info.cbHeader = 12;
  } else if ((p[11] & 2) == 0) {
    info.cbHeader = 76;  // non-intra matrix only
  } else {
    // The intra matrix runs to byte 75, whose bit 0 is the non-intra flag.
    if (cb < 76) return false;
    info.cbHeader = (p[75] & 1) != 0 ? 140 : 76;
  }
  if (LONG(info.cbHeader) > cb) return false;
  std::memcpy(info.header, p, info.cbHeader);
  *pInfo = info;
  return true;
}

void ApplySequenceExtension(const BYTE* e, SequenceHeaderInfo* pInfo) {
  // extension_start_code_identifier[4] escape profile[3] | level[4]
  // progressive chroma_format[2] horizontal_size_extension[2] |
  // vertical_size_extension[2] bit_rate_extension[12] marker ...
  pInfo->profile = e[0] & 7;
  pInfo->level = e[1] >> 4;
  const DWORD hExt = (DWORD(e[1] & 1) << 1) | (e[2] >> 7);
  const DWORD vExt = (e[2] >> 5) & 3;
  pInfo->width += hExt << 12;
  pInfo->height += vExt << 12;
  const DWORD bitRateExt = (DWORD(e[2] & 0x1F) << 7) | (e[3] >> 1);
  pInfo->bitRate += (bitRateExt << 18) * 400u;  // modulo 2^32, as the field is 32-bit
}

DWORD Mpeg2ProfileFromCode(DWORD code) {
  switch (code) {
    case 5: return AM_MPEG2Profile_Simple;
    case 4: return AM_MPEG2Profile_Main;
    case 3: return AM_MPEG2Profile_SNRScalable;
    case 2: return AM_MPEG2Profile_SpatiallyScalable;
    case 1: return AM_MPEG2Profile_High;
    default: return 0;
  }
}

DWORD Mpeg2LevelFromCode(DWORD code) {
  switch (code) {
    case 10: return AM_MPEG2Level_Low;
    case 8: return AM_MPEG2Level_Main;
    case 6: return AM_MPEG2Level_High1440;
    case 4: return AM_MPEG2Level_High;
    default: return 0;
  }
}
