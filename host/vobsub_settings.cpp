/*
 * Collects the palette, language and frame size for writing one subpicture stream as VobSub. It
 * starts from defaults and overrides them with what the IFO table and the recording's own video
 * headers supply. No failure is reported: a step that fails leaves its default in place.
 */
#include "host/vobsub_settings.h"

#include <cstdint>

#include "host/stream_header_scan.h"
#include "host/stream_languages.h"
#include "ifo/stream_info_table.h"
#include "ifo/stream_kind.h"
#include "platform/base/com_ref.h"
#include "timeshift/timeshift_info.h"

namespace {

// The first sequence header lies within the first few packs of a
// recording; this is far more than that.
constexpr uint64_t kVideoHeaderLimit = 16 << 20;

}  // namespace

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
  CComRef<ITimeshiftInfo> info;
  LONG count = 0;
  // The first call passes no buffer and only asks for the count; the second fills an array of that
  // size.
  if (SUCCEEDED(graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid())) &&
      SUCCEEDED(info->GetStreams(0, nullptr, &count)) && count > 0) {
    std::vector<TIMESHIFT_STREAM> met(static_cast<size_t>(count));
    if (SUCCEEDED(info->GetStreams(count, met.data(), &count))) {
      // The second call writes count anew, so the array's size bounds the loop too, in case the
      // number grew between the calls.
      for (LONG i = 0; i < count && i < static_cast<LONG>(met.size()); ++i) {
        if (met[static_cast<size_t>(i)].kind != KIND_VIDEO) continue;
        StreamKey key;
        key.streamId = met[static_cast<size_t>(i)].bStreamId;
        keys.push_back(key);
      }
    }
  }
  CStreamHeaderScan scan;
  std::string ignored;
  // With no video stream the file is not read at all.
  if (!keys.empty() && scan.Scan(path, keys, kVideoHeaderLimit, &ignored)) {
    for (const StreamKey& key : keys) {
      const StreamFacts facts = scan.Facts(key);
      // Streams are tried in the filter's order, and the first with a parsed header and a width
      // wins.
      if (facts.hasHeader && facts.width > 0) {
        s.width = facts.width;
        s.height = facts.height;
        break;
      }
    }
  }
  return s;
}
