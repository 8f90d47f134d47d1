/*
 * Packs time stamps, rates and lengths into the bit layouts of MPEG-2 program streams, appending
 * to the caller's buffer and keeping no state.
 */
#include "host/program_stream_fields.h"

namespace {

// Stamps are cut to 33 bits, so larger or negative values wrap.
constexpr int64_t kTicksMask = (int64_t{1} << 33) - 1;

}  // namespace

// muxRate must fit 22 bits. An SCR of 90000 gives 44 00 16 FC 84 01, and a rate of 25200 gives 01
// 89 C3.
void AppendPackHeader(int64_t scr, uint32_t muxRate, std::vector<uint8_t>* pOut) {
  const uint64_t v = static_cast<uint64_t>(scr & kTicksMask);
  const uint8_t header[14] = {
      0x00, 0x00, 0x01, 0xBA,
      // '01' SCR[32..30] '1' SCR[29..28] | SCR[27..20] | SCR[19..15] '1' SCR[14..13] |
      // SCR[12..5] | SCR[4..0] '1' ext[8..7] | ext[6..0] '1' (ext 0)
      static_cast<uint8_t>(0x44 | ((v >> 27) & 0x38) | ((v >> 28) & 0x03)),
      static_cast<uint8_t>(v >> 20),
      static_cast<uint8_t>(0x04 | ((v >> 12) & 0xF8) | ((v >> 13) & 0x03)),
      static_cast<uint8_t>(v >> 5),
      static_cast<uint8_t>(0x04 | ((v << 3) & 0xF8)),
      0x01,
      // program_mux_rate(22) '11'
      static_cast<uint8_t>(muxRate >> 14), static_cast<uint8_t>(muxRate >> 6),
      static_cast<uint8_t>(((muxRate << 2) & 0xFC) | 0x03),
      // reserved '11111', pack_stuffing_length 0
      0xF8,
  };
  pOut->insert(pOut->end(), header, header + sizeof(header));
}

// '0010' PTS[32..30] '1' PTS[29..15] '1' PTS[14..0] '1'
void AppendPts(int64_t pts, std::vector<uint8_t>* pOut) {
  // A PTS of 90000 becomes 21 00 05 BF 21; the lowest bit of the first, third and fifth bytes is a
  // marker.
  const uint64_t v = static_cast<uint64_t>(pts & kTicksMask);
  pOut->push_back(static_cast<uint8_t>(0x21 | ((v >> 29) & 0x0E)));
  pOut->push_back(static_cast<uint8_t>(v >> 22));
  pOut->push_back(static_cast<uint8_t>(0x01 | ((v >> 14) & 0xFE)));
  pOut->push_back(static_cast<uint8_t>(v >> 7));
  pOut->push_back(static_cast<uint8_t>(0x01 | ((v << 1) & 0xFE)));
}

// 260 gives 01 04; bits above the sixteenth are dropped, so callers must keep v below 65536.
void AppendBigEndian16(size_t v, std::vector<uint8_t>* pOut) {
  pOut->push_back(static_cast<uint8_t>(v >> 8));
  pOut->push_back(static_cast<uint8_t>(v));
}
