/*
 * Resets a stream table to empty, with a default palette.
 */
#include "ifo/stream_info_table.h"

#include <cstring>

void SetDefaultPalette(YCrCbColour palette[kPaletteColours]) {
  for (int32_t c = 0; c < kPaletteColours; ++c) {
    palette[c].y = c == 0 ? 0 : 255;
    palette[c].cr = 128;
    palette[c].cb = 128;
  }
}

void InitStreamInfoTable(StreamInfoTable* table) {
  if (table == nullptr) return;
  std::memset(table, 0, sizeof(*table));
  // Comes after the memset, which would otherwise wipe the palette.
  SetDefaultPalette(table->palette);
}
