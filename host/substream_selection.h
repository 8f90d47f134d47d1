// SubstreamSelection: the sub-streams of private stream 1 the filter's
// AC3, LPCM and Subpicture pins carry now, as ITimeshiftControl reports
// them (0 where there is no such pin, 255 for subpictures switched off).
#pragma once

#include <string>

#include "host/json_writer.h"
#include "timeshift/timeshift_control.h"

struct SubstreamSelection {
  BYTE ac3 = 0;         // AC3 pin's sub-stream id
  BYTE lpcm = 0;        // LPCM pin's sub-stream id
  BYTE subpicture = 0;  // Subpicture pin's sub-stream id

  static SubstreamSelection Read(ITimeshiftControl* pControl);
  // "AC3 0x80, LPCM none, Subpicture 0x20".
  std::string Text() const;
  void WriteJson(CJsonWriter& json) const;
};

// A sub-stream id as text: 0x80; "none" for 0, and for subpictures "off" for 255.
std::string SubstreamIdText(BYTE id, bool bSubpicture);
