// Reading an MPEG-2 video sequence header and its sequence extension.
#pragma once

#include "mpeg/sequence_header.h"
#include "platform.h"

// Largest sequence header kept: 12 bytes plus both 64-byte quantiser matrices.
constexpr LONG SEQUENCE_HEADER_MAX = LONG(mpeg::kSequenceHeaderMaxBytes);

// What the video detector learns from a sequence header and its extension.
struct SequenceHeaderInfo {
  DWORD profile;             // profile_identification of the extension (3 bits)
  DWORD level;               // level_identification of the extension (4 bits)
  DWORD width;               // horizontal size, extension bits included
  DWORD height;              // vertical size, extension bits included
  REFERENCE_TIME rtFrame;    // frame duration, 100-ns units
  DWORD bitRate;             // bits per second
  LONG xPelsPerMeter;        // from the display's dots per inch
  LONG yPelsPerMeter;        // the same scaled by the pel aspect ratio
  DWORD cbHeader;            // 12, 76 or 140
  BYTE header[SEQUENCE_HEADER_MAX];  // the sequence header from its start code
};

// Frame duration in 100-ns units by frame_rate_code.
extern const REFERENCE_TIME FrameDurations[16];
// 393700 times the pel aspect factor, by aspect_ratio_information.
extern const LONG AspectRatios[16];

// Moves *pp forward (decreasing *pcb) to the first 00 00 01 prefix while
// more than 4 bytes remain; true when a prefix is there with at least 4
// bytes from it.
bool FindStartCode(const BYTE** pp, LONG* pcb);

// Offset of the first 00 00 01 B3 (sequence header) or 00 00 01 00
// (picture) start code in cb bytes at p, or -1.
LONG FindSequenceHeaderCode(const BYTE* p, LONG cb);
LONG FindPictureStartCode(const BYTE* p, LONG cb);

// Reads the sequence header at p (from 00 00 01 B3, cb bytes available) and
// asks the display for its resolution. False for a broken marker bit, a zero
// aspect ratio or frame rate, or too few bytes for the header.
bool ParseSequenceHeader(const BYTE* p, LONG cb, SequenceHeaderInfo* pInfo);

// Completes the information from the four bytes after 00 00 01 B5.
void ApplySequenceExtension(const BYTE* e, SequenceHeaderInfo* pInfo);

// MPEG2VIDEOINFO profile and level values for the bitstream's codes; 0 for
// codes that name none (reserved values and escapes).
DWORD Mpeg2ProfileFromCode(DWORD code);
DWORD Mpeg2LevelFromCode(DWORD code);
