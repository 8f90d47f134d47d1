#include "host/pes_walk.h"

namespace {

// Stream ids whose packets have no optional header: program stream map,
// padding, private stream 2, ECM, EMM, DSM-CC, H.222.1 type E, directory.
bool HasNoOptionalHeader(uint8_t id) {
  return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8 ||
         id == 0xFF;
}

// '0010' PTS[32..30] '1' PTS[29..15] '1' PTS[14..0] '1'
bool ReadPts(const uint8_t* b, uint64_t* pPts) {
  if ((b[0] & 0xE0) != 0x20 || (b[2] & 1) == 0 || (b[4] & 1) == 0) return false;
  *pPts = (uint64_t((b[0] >> 1) & 7) << 30) | (uint64_t((b[1] << 7) | (b[2] >> 1)) << 15) |
          uint64_t((b[3] << 7) | (b[4] >> 1));
  return true;
}

}  // namespace

size_t WalkPesPackets(const uint8_t* p, size_t cb, const std::function<bool(const PesPacketView&)>& visit) {
  size_t i = 0;
  while (i + 6 <= cb) {
    if (!(p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] >= 0xBC)) {
      ++i;
      continue;
    }
    const size_t cbPacket = 6 + ((size_t(p[i + 4]) << 8) | p[i + 5]);
    if (i + cbPacket > cb) return i;
    PesPacketView view;
    view.streamId = p[i + 3];
    view.offset = i;
    view.cbPacket = cbPacket;
    size_t cbHeader = 6;
    if (!HasNoOptionalHeader(view.streamId)) {
      // MPEG-2 optional header: '10' ... PTS_DTS_flags(2) ... header_data_length(8)
      if (cbPacket < 9 || (p[i + 6] & 0xC0) != 0x80) {
        i += 4;  // not a packet this walk understands: resynchronise
        continue;
      }
      cbHeader = 9 + p[i + 8];
      if (cbHeader > cbPacket) {
        i += 4;
        continue;
      }
      if ((p[i + 7] & 0x80) && cbHeader >= 14) view.hasPts = ReadPts(p + i + 9, &view.pts);
    }
    view.payload = p + i + cbHeader;
    view.cbPayload = cbPacket - cbHeader;
    if (!visit(view)) return i + cbPacket;
    i += cbPacket;
  }
  return i;
}
