// The units of IAsyncReader's aligned reads, which both ends of that
// interface must agree on: a read's start and stop travel in a media
// sample's REFERENCE_TIMEs, each the byte offset times 10,000,000; and an
// alignment is a power of two.
#pragma once

#include "wintypes.h"

constexpr LONGLONG kAlignedReadUnitsPerByte = 10000000;

// Whether `cb` can be an alignment: a power of two, at least 1.
constexpr bool IsValidAlignment(LONG cb) { return cb > 0 && (cb & (cb - 1)) == 0; }
