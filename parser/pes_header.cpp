#include "parser/pes_header.h"

#include "parser/pts.h"

bool PesHasNoOptionalHeader(BYTE streamId) {
  switch (streamId) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
      return true;
    default:
      return false;
  }
}

namespace {

// An MPEG-1 system stream's packet header, behind the length field:
//   '1111 1111' stuffing (any number; the syntax allows 16)
//   '01' STD_buffer_scale STD_buffer_size[13]               (optional)
//   '0010' PTS[32..30] '1' PTS[29..15] '1' PTS[14..0] '1'      or
//   '0011' PTS ... '0001' DTS ...  (10 bytes)                 or
//   '0000 1111'
// Every field must lie inside the packet; anything else is no header.
DWORD ReadMpeg1PacketHeader(const BYTE* p, DWORD cbPacket, PesHeaderInfo* pInfo) {
  DWORD at = 6;
  while (at < cbPacket && p[at] == 0xFF) ++at;
  if (at < cbPacket && (p[at] & 0xC0) == 0x40) at += 2;
  if (at >= cbPacket) return PES_INVALID;
  const BYTE c = p[at];
  DWORD cbStamps = 0;
  if ((c & 0xF0) == 0x20) {
    cbStamps = 5;
  } else if ((c & 0xF0) == 0x30) {
    cbStamps = 10;
  } else if (c == 0x0F) {
    cbStamps = 1;
  } else {
    return PES_INVALID;
  }
  if (at + cbStamps > cbPacket) return PES_INVALID;
  ULONGLONG pts = 0;
  if (cbStamps >= 5 && ReadPts(p + at, &pts)) {
    pInfo->bPtsPresent = TRUE;
    pInfo->pts = pts;
  }
  pInfo->cbHeader = at + cbStamps;
  return cbPacket;
}

}  // namespace

DWORD ParsePesHeader(const BYTE* p, LONG cb, PesHeaderInfo* pInfo, PesCompleteness complete) {
  *pInfo = PesHeaderInfo{};
  if (cb <= 5) return PES_NEED_MORE;
  // '0000 0000 0000 0000 0000 0001' stream_id PES_packet_length[16]
  DWORD cbPacket = 6 + ((DWORD(p[4]) << 8) | p[5]);
  // The packet and the 4 bytes behind it: the next start code is then known
  // to be there, so a scan never stops between a packet and its successor.
  const DWORD cbBehind = complete == PES_WITH_SUCCESSOR ? 4 : 0;
  if (complete == PES_CUT_AT_END && DWORD(cb) < cbPacket) cbPacket = DWORD(cb);
  if (DWORD(cb) < cbPacket + cbBehind) return PES_NEED_MORE;
  pInfo->cbPacket = cbPacket;
  if (PesHasNoOptionalHeader(p[3])) {
    pInfo->cbHeader = 6;
    return cbPacket;
  }
  // The two forms are told apart by the byte after the length: an MPEG-2
  // optional header begins '10', which no MPEG-1 packet header does.
  if (cbPacket >= 7 && (p[6] & 0xC0) != 0x80) return ReadMpeg1PacketHeader(p, cbPacket, pInfo);
  if (cbPacket < 9) return PES_INVALID;
  // '10' scrambling[2] priority alignment copyright original
  // PTS_DTS_flags[2] ... PES_header_data_length[8]
  pInfo->cbHeader = 9 + p[8];
  // The PTS is read only when its five bytes lie inside the packet, so the
  // result never depends on bytes that merely happen to follow it.
  ULONGLONG pts = 0;
  if ((p[7] & 0x80) != 0 && cbPacket >= 14 && ReadPts(p + 9, &pts)) {
    pInfo->bPtsPresent = TRUE;
    pInfo->pts = pts;
  }
  return cbPacket;
}
