#include "host/program_stream_fields.h"

namespace {

constexpr int64_t kTicksMask = (int64_t{1} << 33) - 1;

}  // namespace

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

namespace {

// prefix(4) TS[32..30] '1' TS[29..15] '1' TS[14..0] '1': '0010' for a PTS
// alone, '0011' and '0001' for a PTS followed by its DTS.
void AppendTimeStamp(uint8_t prefix, int64_t ts, std::vector<uint8_t>* pOut) {
  const uint64_t v = static_cast<uint64_t>(ts & kTicksMask);
  pOut->push_back(static_cast<uint8_t>((prefix << 4) | 0x01 | ((v >> 29) & 0x0E)));
  pOut->push_back(static_cast<uint8_t>(v >> 22));
  pOut->push_back(static_cast<uint8_t>(0x01 | ((v >> 14) & 0xFE)));
  pOut->push_back(static_cast<uint8_t>(v >> 7));
  pOut->push_back(static_cast<uint8_t>(0x01 | ((v << 1) & 0xFE)));
}

}  // namespace

void AppendPts(int64_t pts, std::vector<uint8_t>* pOut) { AppendTimeStamp(0x2, pts, pOut); }

void AppendPtsAndDts(int64_t pts, int64_t dts, std::vector<uint8_t>* pOut) {
  AppendTimeStamp(0x3, pts, pOut);
  AppendTimeStamp(0x1, dts, pOut);
}

void AppendBigEndian16(size_t v, std::vector<uint8_t>* pOut) {
  pOut->push_back(static_cast<uint8_t>(v >> 8));
  pOut->push_back(static_cast<uint8_t>(v));
}
