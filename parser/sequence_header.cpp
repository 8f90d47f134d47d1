/*
 * Turns the bytes of a video sequence header into picture size, timing, bit rate and display
 * density. A caller finds the header by its start code, parses it, then applies the extension to
 * the same struct; that order matters because the extension adds to the sizes and rate that
 * parsing stored. Profile and level are kept as bitstream codes until the two mapping functions
 * translate them.
 */
#include "parser/sequence_header.h"

#include <cstring>

#include "mpeg/sequence_header.h"
#include "mpeg/start_code_scan.h"

const REFERENCE_TIME FrameDurations[16] = {
    0, 417083, 416666, 400000, 333667, 333333, 200000, 166833, 166666,
    0, 0, 0, 0, 0, 0, 0};

const LONG AspectRatios[16] = {
    0, 393700, 265156, 276810, 299802, 317125, 332164, 351770, 369093,
    386416, 403739, 421062, 442912, 455707, 473030, 0};

bool FindStartCode(const BYTE** pp, LONG* pcb) {
  const LONG cb = *pcb;
  if (cb < 0) return false;
  size_t at = mpeg::FindStartCodePrefix(*pp, size_t(cb));
  const bool bFound = at != size_t(cb);
  // Without a prefix the position stops where 4 bytes remain.
  if (!bFound) at = cb > 4 ? size_t(cb - 4) : 0;
  *pp += at;
  *pcb -= LONG(at);
  return bFound;
}

namespace {

// The mpeg search reports no match as cb, which becomes -1 here, so offset 0 stays a valid hit.
LONG FindStartCodeOf(BYTE code, const BYTE* p, LONG cb) {
  if (cb < 0) return -1;
  const size_t at = mpeg::FindStartCodeOf(code, p, size_t(cb));
  return at == size_t(cb) ? -1 : LONG(at);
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
  if (cb < 0) return false;
  mpeg::SequenceHeader header;
  if (!mpeg::ReadSequenceHeader(p, size_t(cb), &header) || !header.bMarker) return false;
  // Filled locally and zeroed first: a rejected header leaves *pInfo alone, and profile and level
  // read 0 until an extension is applied.
  SequenceHeaderInfo info{};
  info.width = DWORD(header.width);
  info.height = DWORD(header.height);
  // Codes above 8 are reserved; they are read as the code with bit 3 clear.
  DWORD frameRate = DWORD(header.frameRateCode);
  // Code 9 becomes 1 and 15 becomes 7, which keeps the index off the table's zero tail.
  if (frameRate > 8) frameRate &= ~DWORD(0x08);
  const DWORD aspect = DWORD(header.aspectRatioCode);
  if (aspect == 0 || frameRate == 0) return false;
  info.rtFrame = FrameDurations[frameRate];
  // 0x3FFFF marks a variable bit rate without a figure.
  info.bitRate = header.bitRateValue == 0x3FFFF ? 0 : header.bitRateValue * 400;
  const INT dpi = DisplayDotsPerInch();
  // At 96 dpi this gives 3780; aspect code 1 (393700) gives 3780 vertically too, so the pels are
  // square.
  info.xPelsPerMeter = MulDiv(dpi, 3937, 100);
  info.yPelsPerMeter = MulDiv(dpi, AspectRatios[aspect], 10000);
  info.cbHeader = DWORD(header.cbHeader);
  std::memcpy(info.header, p, info.cbHeader);
  *pInfo = info;
  return true;
}

// Call once per parsed header, with kSequenceExtensionMinBytes readable at e: a second call would
// add the size and rate bits again.
void ApplySequenceExtension(const BYTE* e, SequenceHeaderInfo* pInfo) {
  mpeg::SequenceExtension extension;
  (void)mpeg::ReadSequenceExtension(e, mpeg::kSequenceExtensionMinBytes, &extension);
  pInfo->profile = DWORD(extension.profile);
  pInfo->level = DWORD(extension.level);
  // The extension bits sit above the header's 12: a stored 3584 with extension 1 becomes 7680.
  pInfo->width += DWORD(extension.horizontalSizeExtension) << 12;
  pInfo->height += DWORD(extension.verticalSizeExtension) << 12;
  pInfo->bitRate += (extension.bitRateExtension << 18) * 400u;  // modulo 2^32, as the field is 32-bit
}

// The codes fall as the profile rises, so they can't be compared as if larger meant more capable.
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
