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

DWORD ParsePesHeader(const BYTE* p, LONG cb, PesHeaderInfo* pInfo, PesCompleteness complete) {
  *pInfo = PesHeaderInfo{};
  if (cb <= 5) return PES_NEED_MORE;
  // '0000 0000 0000 0000 0000 0001' stream_id PES_packet_length[16]
  const DWORD cbPacket = 6 + ((DWORD(p[4]) << 8) | p[5]);
  // The packet and the 4 bytes behind it: the next start code is then known
  // to be there, so a scan never stops between a packet and its successor.
  const DWORD cbBehind = complete == PES_WITH_SUCCESSOR ? 4 : 0;
  if (DWORD(cb) < cbPacket + cbBehind) return PES_NEED_MORE;
  pInfo->cbPacket = cbPacket;
  if (PesHasNoOptionalHeader(p[3])) {
    pInfo->cbHeader = 6;
    return cbPacket;
  }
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
