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

// After the length field of an MPEG-1 packet: stuffing 0xFF..., an optional
// '01' STD buffer field (2 bytes), then '0010' PTS (5 bytes), '0011' PTS and
// DTS (10 bytes) or '0000 1111' (1 byte), all inside the packet.
bool ReadMpeg1Header(const uint8_t* p, size_t cbPacket, size_t* pcbHeader, PesPacketView* pView) {
  size_t at = 6;
  while (at < cbPacket && p[at] == 0xFF) ++at;
  if (at < cbPacket && (p[at] & 0xC0) == 0x40) at += 2;
  if (at >= cbPacket) return false;
  size_t cbStamps = 0;
  if ((p[at] & 0xF0) == 0x20) {
    cbStamps = 5;
  } else if ((p[at] & 0xF0) == 0x30) {
    cbStamps = 10;
  } else if (p[at] == 0x0F) {
    cbStamps = 1;
  } else {
    return false;
  }
  if (at + cbStamps > cbPacket) return false;
  if (cbStamps >= 5) pView->hasPts = ReadPts(p + at, &pView->pts);
  *pcbHeader = at + cbStamps;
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
      if (cbPacket >= 7 && (p[i + 6] & 0xC0) != 0x80) {
        // An MPEG-1 system stream's packet header.
        if (!ReadMpeg1Header(p + i, cbPacket, &cbHeader, &view)) {
          i += 4;
          continue;
        }
      } else {
        // MPEG-2 optional header: '10' ... PTS_DTS_flags(2) ... header_data_length(8)
        if (cbPacket < 9) {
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
    }
    view.payload = p + i + cbHeader;
    view.cbPayload = cbPacket - cbHeader;
    if (!visit(view)) return i + cbPacket;
    i += cbPacket;
  }
  return i;
}
