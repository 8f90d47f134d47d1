// The fields the host writes itself: the time stamp and the pack header,
// byte for byte as the test stream builder writes them, and read back.
#include <gtest/gtest.h>

#include "mpeg/pack_header.h"
#include "mpeg/pts_field.h"
#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

const uint64_t kStamps[] = {0, 1, 90000, 0x0AAAAAAAA, 0x155555555, 0x123456789, 0x1FFFFFFFF};

TEST(WritePtsField, MatchesTheBuilderAndReadsBack) {
  for (uint64_t pts : kStamps) {
    uint8_t field[mpeg::kPtsFieldBytes];
    mpeg::WritePtsField(pts, field);
    EXPECT_EQ(Bytes(field, field + sizeof(field)), PtsField(pts)) << std::hex << pts;
    uint64_t back = 0;
    ASSERT_TRUE(mpeg::ReadPtsField(field, &back));
    EXPECT_EQ(back, pts);
  }
  // Only the 33 bits of a stamp are written.
  uint8_t wide[mpeg::kPtsFieldBytes];
  uint8_t low[mpeg::kPtsFieldBytes];
  mpeg::WritePtsField((uint64_t(1) << 33) + 1234, wide);
  mpeg::WritePtsField(1234, low);
  EXPECT_EQ(Bytes(wide, wide + 5), Bytes(low, low + 5));
}

TEST(WritePackHeader, MatchesTheBuilderAndReadsBack) {
  for (uint64_t scr : kStamps) {
    uint8_t header[mpeg::kPackHeaderBytes];
    mpeg::WritePackHeader(scr, 25200, header);
    EXPECT_EQ(Bytes(header, header + sizeof(header)), PackHeader(scr)) << std::hex << scr;
    mpeg::PackHeader back;
    ASSERT_TRUE(mpeg::ReadPackHeader(header, sizeof(header), &back));
    EXPECT_EQ(back.scr, scr);
    EXPECT_EQ(back.muxRate, 25200u);
    EXPECT_EQ(back.cbHeader, mpeg::kPackHeaderBytes);
    uint64_t clock = 0;
    ASSERT_TRUE(mpeg::ReadPackClock(header, mpeg::kPackClockBytes, &clock));
    EXPECT_EQ(clock, scr);
    EXPECT_FALSE(mpeg::ReadPackClock(header, mpeg::kPackClockBytes - 1, &clock));
  }
}

}  // namespace
}  // namespace qor_test
