// The facts of an MPEG video stream from its first sequence header and, for
// MPEG-2, the sequence extension behind it: picture size, display aspect
// ratio, frame rate, bit rate and profile. Bounded reads only: the bytes are
// the recording's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/inspect/stream_facts.h"

// Finds the first sequence header (00 00 01 B3) in [p, p + cb) and reads
// it; false when there is none or it is cut off or invalid. MPEG-1 video
// (no sequence extension follows) is told apart from MPEG-2.
bool ReadVideoFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts);
