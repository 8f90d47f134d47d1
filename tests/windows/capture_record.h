// What a capturing sink saw: one record per sample or notice, in arrival
// order.
#pragma once

#include <vector>

#include "wintypes.h"

struct CaptureRecord {
  enum Kind { kSample, kEndOfStream, kBeginFlush, kEndFlush, kNewSegment };

  Kind kind = kSample;          // what arrived
  HRESULT hrTime = S_OK;        // sample: what GetTime answered
  REFERENCE_TIME rtStart = 0;   // sample start, or the new segment's start
  REFERENCE_TIME rtStop = 0;    // sample stop, or the new segment's stop
  BOOL bSyncPoint = FALSE;      // sample flags
  BOOL bDiscontinuity = FALSE;
  std::vector<BYTE> data;       // sample: a copy of its bytes
};
