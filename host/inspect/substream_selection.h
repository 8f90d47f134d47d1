// SubstreamSelection: the sub-streams of private stream 1 the filter's
// AC3, LPCM and Subpicture pins carry now, as ITimeshiftControl reports
// them (0 where there is no such pin, 255 for subpictures switched off).
#pragma once

#include <string>
#include <vector>

#include "host/common/json_writer.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_info.h"

struct SubstreamSelection {
  BYTE ac3 = 0;         // AC3 pin's sub-stream id
  BYTE lpcm = 0;        // LPCM pin's sub-stream id
  BYTE subpicture = 0;  // Subpicture pin's sub-stream id
  BYTE dts = 0;         // DTS pin's sub-stream id; 0 where there is none, or not told apart

  static SubstreamSelection Read(ITimeshiftControl* pControl);
  // The control reports a DTS id chosen on the AC-3 kind as the AC-3
  // choice (a DVD lists DTS among its AC-3 streams): the streams met tell
  // what each pin carries, the AC3 pin's and the DTS pin's apart.
  void SeparateDts(const std::vector<TIMESHIFT_STREAM>& met);
  // "AC3 0x80, LPCM none, Subpicture 0x20", and ", DTS 0x88" where a DTS
  // pin carries one.
  std::string Text() const;
  void WriteJson(CJsonWriter& json) const;
};

// A sub-stream id as text: 0x80; "none" for 0, and for subpictures "off" for 255.
std::string SubstreamIdText(BYTE id, bool bSubpicture);
