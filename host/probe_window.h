// The filter's probe window as the host waits for it: the probe reads the
// first 256 KiB of the file when the input connects, and streams it does
// not meet there get no pin. A recording that has just begun is given time
// to fill it, but no longer than until it holds kProbeSpanTicks of its
// time stamps (enough for every stream of its start to show itself).
#pragma once

#include "wintypes.h"

constexpr LONGLONG kProbeWindow = 262144;
constexpr LONGLONG kProbeSpanTicks = 5 * 90000;  // 5 s at 90 kHz
