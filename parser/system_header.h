// Checking a program stream's system header.
#pragma once

#include "platform.h"

constexpr DWORD SYSTEM_HEADER_NEED_MORE = 0;
constexpr DWORD SYSTEM_HEADER_INVALID = 4;

// Checks the system header at p (from its 00 00 01 BB start code) with cb
// bytes available. Returns SYSTEM_HEADER_NEED_MORE, SYSTEM_HEADER_INVALID,
// or the header's length in bytes. The stream entries start at byte 12,
// three bytes each.
DWORD ParseSystemHeader(const BYTE* p, LONG cb);
