#include "host/inspect/pes_walk.h"

#include "mpeg/pes_packet.h"

size_t WalkPesPackets(const uint8_t* p, size_t cb, const std::function<bool(const PesPacketView&)>& visit) {
  size_t i = 0;
  while (i + 6 <= cb) {
    if (!mpeg::IsPesStartCode(p + i)) {
      ++i;
      continue;
    }
    const size_t cbPacket = mpeg::PesPacketBytes(p + i, cb - i);
    if (i + cbPacket > cb) return i;
    mpeg::PesPacketHeader header;
    // A header that does not fit its packet is not a packet this walk
    // understands: resynchronise behind its start code.
    if (!mpeg::ReadPesPacketHeader(p + i, cbPacket, &header) || header.cbHeader > cbPacket) {
      i += 4;
      continue;
    }
    PesPacketView view;
    view.streamId = p[i + 3];
    view.offset = i;
    view.cbPacket = cbPacket;
    // An MPEG-2 stamp counts only where the header's own length covers it.
    view.hasPts = header.bPtsValid && (header.bMpeg1 || header.cbHeader >= 14);
    view.pts = view.hasPts ? header.pts : 0;
    view.payload = p + i + header.cbHeader;
    view.cbPayload = cbPacket - header.cbHeader;
    if (!visit(view)) return i + cbPacket;
    i += cbPacket;
  }
  return i;
}
