#include "parser/system_header.h"

DWORD ParseSystemHeader(const BYTE* p, LONG cb) {
  if (cb < 6) return SYSTEM_HEADER_NEED_MORE;
  const DWORD cbHeader = 6 + ((DWORD(p[4]) << 8) | p[5]);
  if (cbHeader < 12) return SYSTEM_HEADER_INVALID;
  if (DWORD(cb) < cbHeader) return SYSTEM_HEADER_NEED_MORE;
  // marker rate_bound[22] marker | audio_bound[6] fixed CSPS |
  // locks[2] marker video_bound[5] | ...
  if ((p[6] & 0x80) == 0 || (p[8] & 0x01) == 0 || (p[10] & 0x20) == 0) return SYSTEM_HEADER_INVALID;
  DWORD i = 12;
  for (; i + 3 <= cbHeader; i += 3) {
    const BYTE id = p[i];
    // stream_id: all audio (B8), all video (B9) or a real stream id.
    if (id != 0xB8 && id != 0xB9 && id < 0xBC) return SYSTEM_HEADER_INVALID;
  }
  if (i != cbHeader) return SYSTEM_HEADER_INVALID;
  return cbHeader;
}
