// Presentation time stamps: the 5-byte field and the conversion of 90 kHz
// ticks to 100-ns units relative to a base.
#pragma once

#include "mpeg/pts_field.h"
#include "platform.h"

// Mask of the 33 significant bits of a time stamp.
constexpr ULONGLONG PTS_MASK = (ULONGLONG(1) << 33) - 1;

// Reads a PTS field b0..b4. FALSE when its prefix or marker bits are wrong.
inline bool ReadPts(const BYTE* b, ULONGLONG* pPts) { return mpeg::ReadPtsField(b, pPts); }

// pts - base as a signed 33-bit difference (so a stamp that wrapped past
// 2^33 after the base still lies after it), in 100-ns units, truncated
// toward zero.
REFERENCE_TIME PtsDifferenceToReferenceTime(ULONGLONG pts, ULONGLONG basePts);

// How far before its first stamp a stamp of a recording may lie and still be
// read as earlier (audio that starts before the video, B pictures shown
// before the first I): one hour of 90 kHz ticks. Everything else counts
// forward, so a continuous recording runs for 2^33 ticks less this (about
// 25.5 h) before its times repeat.
constexpr ULONGLONG PTS_EARLIEST_BEFORE_FIRST = 3600ULL * 90000;

// pts - firstPts modulo 2^33, read in the window
// [-PTS_EARLIEST_BEFORE_FIRST, 2^33 - PTS_EARLIEST_BEFORE_FIRST), in 90 kHz ticks.
LONGLONG PtsOffsetFromFirst(ULONGLONG pts, ULONGLONG firstPts);
// The same in 100-ns units, truncated toward zero.
REFERENCE_TIME PtsOffsetToReferenceTime(ULONGLONG pts, ULONGLONG firstPts);
