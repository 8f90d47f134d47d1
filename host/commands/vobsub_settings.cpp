/*
 * Fills the settings from two independent sources: the filter's stream table for palette and
 * language, then the recording's video headers for the frame size. A source that gives nothing is
 * no error; the values set before it simply stay.
 */
#include "host/commands/vobsub_settings.h"

#include <cstdint>

#include "host/inspect/stream_header_scan.h"
#include "host/inspect/stream_languages.h"
#include "ifo/stream_info_table.h"
#include "ifo/stream_kind.h"

VobSubSettings VobSubSettingsFor(CHostGraph& graph, const std::string& path, BYTE substreamId, bool bIfoLoaded) {
  VobSubSettings s;
  s.paletteRgb = CVobSubWriter::DefaultPalette();
  StreamInfoTable table{};
  if (bIfoLoaded && SUCCEEDED(graph.Control()->GetStreamInfo(&table))) {
    for (int i = 0; i < kPaletteColours; ++i) {
      s.paletteRgb[static_cast<size_t>(i)] =
          CVobSubWriter::YCrCbToRgb(table.palette[i].y, table.palette[i].cr, table.palette[i].cb);
    }
    s.language = FindStreamLanguage(table, 0xBD, substreamId).code;
  }
  // The first video stream's frame size; the VobSub default of a PAL DVD
  // without one.
  std::vector<StreamKey> keys;
  // Keys keep the order in which the streams were met. The loop after the scan stops at the first
  // with a header and a width above 0, so a first stream without a header yields to the second.
  for (const TIMESHIFT_STREAM& met : graph.MetStreams()) {
    if (met.kind != KIND_VIDEO) continue;
    StreamKey key;
    key.streamId = met.bStreamId;
    keys.push_back(key);
  }
  CStreamHeaderScan scan;
  std::string ignored;
  if (!keys.empty() && scan.Scan(path, keys, CStreamHeaderScan::kDefaultLimit, &ignored)) {
    for (const StreamKey& key : keys) {
      const StreamFacts facts = scan.Facts(key);
      if (facts.hasHeader && facts.width > 0) {
        s.width = facts.width;
        s.height = facts.height;
        break;
      }
    }
  }
  return s;
}
