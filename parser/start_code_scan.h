// Finding the next PES start code in a buffer quickly.
#pragma once

#include "platform.h"

// The first position q in [p, pEnd - 5] at which the bytes are a PES start
// code 00 00 01 BC..FF, or NULL. The same answer as stepping one byte at a
// time while more than 4 bytes remain, found with a vectorised search for
// the 01 byte.
const BYTE* FindPesStartCode(const BYTE* p, const BYTE* pEnd);
