#include "mpeg/pes_packet.h"

#include "mpeg/pts_field.h"

namespace mpeg {

bool PesHasNoOptionalHeader(uint8_t streamId) {
  switch (streamId) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
      return true;
    default:
      return false;
  }
}

size_t PesPacketBytes(const uint8_t* p, size_t cb) {
  // '0000 0000 0000 0000 0000 0001' stream_id PES_packet_length[16]
  if (cb < 6) return 0;
  return 6 + ((size_t(p[4]) << 8) | p[5]);
}

namespace {

// An MPEG-1 system stream's packet header, behind the length field:
//   '1111 1111' stuffing (any number; the syntax allows 16)
//   '01' STD_buffer_scale STD_buffer_size[13]               (optional)
//   '0010' PTS[32..30] '1' PTS[29..15] '1' PTS[14..0] '1'      or
//   '0011' PTS ... '0001' DTS ...  (10 bytes)                 or
//   '0000 1111'
// Every field must lie inside the packet; anything else is no header.
bool ReadMpeg1PacketHeader(const uint8_t* p, size_t cbPacket, PesPacketHeader* pHeader) {
  size_t at = 6;
  while (at < cbPacket && p[at] == 0xFF) ++at;
  if (at < cbPacket && (p[at] & 0xC0) == 0x40) at += 2;
  if (at >= cbPacket) return false;
  const uint8_t c = p[at];
  size_t cbStamps = 0;
  if ((c & 0xF0) == 0x20) {
    cbStamps = 5;
  } else if ((c & 0xF0) == 0x30) {
    cbStamps = 10;
  } else if (c == 0x0F) {
    cbStamps = 1;
  } else {
    return false;
  }
  if (at + cbStamps > cbPacket) return false;
  uint64_t pts = 0;
  if (cbStamps >= 5 && ReadPtsField(p + at, &pts)) {
    pHeader->bPtsValid = true;
    pHeader->pts = pts;
  }
  pHeader->bMpeg1 = true;
  pHeader->cbHeader = at + cbStamps;
  return true;
}

}  // namespace

bool ReadPesPacketHeader(const uint8_t* p, size_t cbPacket, PesPacketHeader* pHeader) {
  *pHeader = PesPacketHeader{};
  if (cbPacket < 6) return false;
  if (PesHasNoOptionalHeader(p[3])) {
    pHeader->cbHeader = 6;
    return true;
  }
  // The two forms are told apart by the byte after the length: an MPEG-2
  // optional header begins '10', which no MPEG-1 packet header does.
  if (cbPacket >= 7 && (p[6] & 0xC0) != 0x80) return ReadMpeg1PacketHeader(p, cbPacket, pHeader);
  if (cbPacket < 9) return false;
  // '10' scrambling[2] priority alignment copyright original
  // PTS_DTS_flags[2] ... PES_header_data_length[8]
  pHeader->cbHeader = 9 + size_t(p[8]);
  // The PTS is read only when its five bytes lie inside the packet, so the
  // result never depends on bytes that merely happen to follow it.
  uint64_t pts = 0;
  if ((p[7] & 0x80) != 0 && cbPacket >= 14 && ReadPtsField(p + 9, &pts)) {
    pHeader->bPtsValid = true;
    pHeader->pts = pts;
  }
  return true;
}

}  // namespace mpeg
