/*
 * Reads which sub-streams the filter's pins carry and gives them as text or JSON. SeparateDts has
 * to run after Read to fill dts, which otherwise stays 0 and is left out of both outputs.
 */
#include "host/inspect/substream_selection.h"

#include <cstdio>

#include "host/common/text_format.h"
#include "ifo/stream_kind.h"

SubstreamSelection SubstreamSelection::Read(ITimeshiftControl* pControl) {
  SubstreamSelection s;
  if (pControl) pControl->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture);
  return s;
}

void SubstreamSelection::SeparateDts(const std::vector<TIMESHIFT_STREAM>& met) {
  auto carried = [&met](LONG kind) -> BYTE {
    for (const TIMESHIFT_STREAM& s : met) {
      // The first stream met of that kind decides; one with a negative iPin is passed over.
      if (s.kind == kind && s.bHasSubstream && s.iPin >= 0) return s.bSubstreamId;
    }
    return 0;
  };
  dts = carried(KIND_DTS);
  // Replaced only when it holds a DTS id; it becomes 0 if no AC-3 stream met has a pin.
  if (IsDtsSubstreamId(ac3)) ac3 = carried(KIND_AC3);
}

std::string SubstreamIdText(BYTE id, bool bSubpicture) {
  if (id == 0) return "none";
  if (bSubpicture && id == 255) return "off";
  return HexByte(id);
}

std::string SubstreamSelection::Text() const {
  return "AC3 " + SubstreamIdText(ac3, false) + ", LPCM " + SubstreamIdText(lpcm, false) + ", Subpicture " +
         SubstreamIdText(subpicture, true) + (dts != 0 ? ", DTS " + SubstreamIdText(dts, false) : std::string());
}

void SubstreamSelection::WriteJson(CJsonWriter& json) const {
  json.BeginObject();
  json.Key("ac3").Int(ac3);
  json.Key("lpcm").Int(lpcm);
  json.Key("subpicture").Int(subpicture);
  if (dts != 0) json.Key("dts").Int(dts);
  json.EndObject();
}
