// What probe prints of a ProbeReport: one line per stream and a line for
// the recording (text), or ffprobe's JSON shape with our own facts (the
// pin, its media types, the selected sub-streams) under "directshow".
#pragma once

#include <string>

#include "host/common/json_writer.h"
#include "host/inspect/probe_report.h"

// The text listing; with bTypes the pins' media types follow, decoded.
std::string ProbeText(const ProbeReport& report, bool bTypes);
// {"streams": [...], "format": {...}}.
void WriteProbeJson(CJsonWriter& json, const ProbeReport& report);
// Seconds as ffprobe writes them: six decimals, as a string.
std::string FfprobeSeconds(double seconds);
