// Presentation time stamps: the 5-byte field and the conversion of 90 kHz
// ticks to 100-ns units relative to a base.
#pragma once

#include "platform.h"

// Mask of the 33 significant bits of a time stamp.
constexpr ULONGLONG PTS_MASK = (ULONGLONG(1) << 33) - 1;

// Reads a PTS field b0..b4. FALSE when its prefix or marker bits are wrong.
bool ReadPts(const BYTE* b, ULONGLONG* pPts);

// pts - base as a signed 33-bit difference (so a stamp that wrapped past
// 2^33 after the base still lies after it), in 100-ns units, truncated
// toward zero.
REFERENCE_TIME PtsDifferenceToReferenceTime(ULONGLONG pts, ULONGLONG basePts);
