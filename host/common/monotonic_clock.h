// The one clock the host measures its runs with: the end-of-run check, the
// progress line and the age of the bytes an output holds all count in it.
#pragma once

#include "wintypes.h"

// A monotonic clock in milliseconds.
LONGLONG MonotonicMs();
