/*
 * Appends program stream fields to the end of a caller's byte vector, leaving what it already
 * holds in place.
 */
#include "host/program_stream_fields.h"

#include "mpeg/pack_header.h"
#include "mpeg/pts_field.h"

namespace {

// Keeps time stamps within 33 bits, so they wrap: 2^33 becomes 0 and -1 becomes 8589934591.
constexpr int64_t kTicksMask = (int64_t{1} << 33) - 1;

}  // namespace

void AppendPackHeader(int64_t scr, uint32_t muxRate, std::vector<uint8_t>* pOut) {
  uint8_t header[mpeg::kPackHeaderBytes];
  mpeg::WritePackHeader(static_cast<uint64_t>(scr & kTicksMask), muxRate, header);
  pOut->insert(pOut->end(), header, header + sizeof(header));
}

void AppendPts(int64_t pts, std::vector<uint8_t>* pOut) {
  uint8_t field[mpeg::kPtsFieldBytes];
  mpeg::WritePtsField(static_cast<uint64_t>(pts & kTicksMask), field);
  pOut->insert(pOut->end(), field, field + sizeof(field));
}

// Only the low 16 bits survive: 0x12345 is written as 0x23, 0x45.
void AppendBigEndian16(size_t v, std::vector<uint8_t>* pOut) {
  pOut->push_back(static_cast<uint8_t>(v >> 8));
  pOut->push_back(static_cast<uint8_t>(v));
}
