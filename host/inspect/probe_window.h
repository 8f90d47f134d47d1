// The filter's probe window: its probe reads the first 256 KiB of the file
// when the input connects, and a stream it does not meet there gets no
// pin. The host lets a recording that has just begun fill it before it
// connects, so that a run while the file is written gets the pins the
// finished file gets.
#pragma once

#include "wintypes.h"

constexpr LONGLONG kProbeWindow = 262144;
// Where the window shows a video stream without a sequence header, the
// probe reads on for one this far into the file (the filter's
// CMpegPsParser::kVideoHeaderSearch): a video without one there has no pin.
constexpr LONGLONG kVideoHeaderSearch = 4 << 20;
