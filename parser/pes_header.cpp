#include "parser/pes_header.h"

DWORD ParsePesHeader(const BYTE* p, LONG cb, PesHeaderInfo* pInfo, PesCompleteness complete) {
  *pInfo = PesHeaderInfo{};
  if (cb <= 5) return PES_NEED_MORE;
  DWORD cbPacket = DWORD(mpeg::PesPacketBytes(p, size_t(cb)));
  // The packet and the 4 bytes behind it: the next start code is then known
  // to be there, so a scan never stops between a packet and its successor.
  const DWORD cbBehind = complete == PES_WITH_SUCCESSOR ? 4 : 0;
  if (complete == PES_CUT_AT_END && DWORD(cb) < cbPacket) cbPacket = DWORD(cb);
  if (DWORD(cb) < cbPacket + cbBehind) return PES_NEED_MORE;
  pInfo->cbPacket = cbPacket;
  mpeg::PesPacketHeader header;
  if (!mpeg::ReadPesPacketHeader(p, cbPacket, &header)) return PES_INVALID;
  pInfo->cbHeader = DWORD(header.cbHeader);
  if (header.bPtsValid) {
    pInfo->bPtsPresent = TRUE;
    pInfo->pts = header.pts;
  }
  return cbPacket;
}
