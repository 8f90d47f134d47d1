// The header of one PES packet, in either form a program stream carries:
// an MPEG-2 PES header, or an MPEG-1 system stream's packet header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Whether the four bytes at p are a PES start code 00 00 01 BC..FF.
inline bool IsPesStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= 0xBC; }

// Stream ids whose packets have no optional header (program stream map,
// padding, private stream 2, ECM, EMM, DSM-CC, H.222.1 type E, directory).
bool PesHasNoOptionalHeader(uint8_t streamId);

// The whole packet's bytes as its length field says (the 6 bytes of start
// code and length included); 0 with fewer than 6 bytes at p.
size_t PesPacketBytes(const uint8_t* p, size_t cb);

// What a packet's header says.
struct PesPacketHeader {
  size_t cbHeader = 0;     // from the start code to the first payload byte; may exceed the packet
  bool bMpeg1 = false;     // an MPEG-1 system stream's packet header
  bool bPtsValid = false;  // a PTS is flagged and its field, inside the packet, is valid
  uint64_t pts = 0;        // 33 bits, 90 kHz; 0 unless bPtsValid
};

// Reads the header of the complete packet of cbPacket bytes at p (from its
// start code; cbPacket as PesPacketBytes gives it). False for a header
// that does not fit the packet: an MPEG-2 packet shorter than its 9 fixed
// bytes, or an MPEG-1 header whose fields run past the packet or that ends
// in no stamp code. The MPEG-2 header length is not checked against the
// packet (a damaged stream may claim more): callers decide.
bool ReadPesPacketHeader(const uint8_t* p, size_t cbPacket, PesPacketHeader* pHeader);

}  // namespace mpeg
