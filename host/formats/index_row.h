// The rows of a pin's index file (.tsv), made as text without the C
// library's formatting: a demux writes one per sample, hundreds of
// thousands per run. After the header line, per sample:
//   start <TAB> stop <TAB> length <TAB> sync <LF>
// with the start and stop times in 100-ns units, or "-" where the sample
// has none, the length in bytes, and sync 1 for a sync point, else 0.
#pragma once

#include <cstddef>

#include "wintypes.h"

// The header line, with its newline.
inline constexpr char kIndexHeader[] = "start\tstop\tlength\tsync\n";
// Room for the longest row: three 20-character numbers, a digit, four separators.
constexpr size_t kIndexRowMax = 72;

// Writes one row into `out` (kIndexRowMax bytes); its length.
size_t FormatIndexRow(char* out, bool bHasStart, REFERENCE_TIME rtStart, bool bHasStop, REFERENCE_TIME rtStop,
                      size_t cbLength, bool bSync);
