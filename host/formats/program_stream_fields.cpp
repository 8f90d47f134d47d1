/*
 * Appends program stream header fields to a byte vector, cutting clock and time stamp values to 33
 * bits before the mpeg helpers lay out their bits.
 */
#include "host/formats/program_stream_fields.h"

#include "mpeg/pack_header.h"
#include "mpeg/pts_field.h"

namespace {

constexpr int64_t kTicksMask = (int64_t{1} << 33) - 1;

}  // namespace

void AppendPackHeader(int64_t scr, uint32_t muxRate, std::vector<uint8_t>* pOut) {
  uint8_t header[mpeg::kPackHeaderBytes];
  mpeg::WritePackHeader(static_cast<uint64_t>(scr & kTicksMask), muxRate, header);
  pOut->insert(pOut->end(), header, header + sizeof(header));
}

namespace {

// prefix(4) TS[32..30] '1' TS[29..15] '1' TS[14..0] '1': '0010' for a PTS
// alone, '0011' and '0001' for a PTS followed by its DTS.
void AppendTimeStamp(uint8_t prefix, int64_t ts, std::vector<uint8_t>* pOut) {
  uint8_t field[mpeg::kPtsFieldBytes];
  mpeg::WritePtsField(static_cast<uint64_t>(ts & kTicksMask), field);
  // The helper's upper four bits are replaced; the lower four hold TS[32..30] and the marker bit,
  // so prefix 0x3 turns 0x21 into 0x31.
  field[0] = static_cast<uint8_t>((prefix << 4) | (field[0] & 0x0F));
  pOut->insert(pOut->end(), field, field + sizeof(field));
}

}  // namespace

void AppendPts(int64_t pts, std::vector<uint8_t>* pOut) { AppendTimeStamp(0x2, pts, pOut); }

void AppendPtsAndDts(int64_t pts, int64_t dts, std::vector<uint8_t>* pOut) {
  AppendTimeStamp(0x3, pts, pOut);
  AppendTimeStamp(0x1, dts, pOut);
}

// Bits above the low 16 are dropped: 0x12345 is written as the bytes 23 45.
void AppendBigEndian16(size_t v, std::vector<uint8_t>* pOut) {
  pOut->push_back(static_cast<uint8_t>(v >> 8));
  pOut->push_back(static_cast<uint8_t>(v));
}
