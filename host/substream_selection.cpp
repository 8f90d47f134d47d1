/*
 * Takes a snapshot of the three selected ids and renders it as text or JSON; later changes in the
 * filter do not reach it.
 */
#include "host/substream_selection.h"

#include <cstdio>

#include "host/text_format.h"

SubstreamSelection SubstreamSelection::Read(ITimeshiftControl* pControl) {
  SubstreamSelection s;
  // With a null control the ids keep their initial 0.
  if (pControl) pControl->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture);
  return s;
}

std::string SubstreamIdText(BYTE id, bool bSubpicture) {
  if (id == 0) return "none";
  if (bSubpicture && id == 255) return "off";
  return HexByte(id);
}

std::string SubstreamSelection::Text() const {
  return "AC3 " + SubstreamIdText(ac3, false) + ", LPCM " + SubstreamIdText(lpcm, false) + ", Subpicture " +
         SubstreamIdText(subpicture, true);
}

void SubstreamSelection::WriteJson(CJsonWriter& json) const {
  json.BeginObject();
  // JSON keeps the raw numbers, 0 and 255 included.
  json.Key("ac3").Int(ac3);
  json.Key("lpcm").Int(lpcm);
  json.Key("subpicture").Int(subpicture);
  json.EndObject();
}
