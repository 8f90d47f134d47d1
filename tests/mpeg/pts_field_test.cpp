// The 5-byte time stamp field.
#include "mpeg/pts_field.h"

#include <gtest/gtest.h>

#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

TEST(ReadPtsField, DecodesEveryBitAndChecksMarkers) {
  // The last two values are complementary over 33 bits, so every bit is seen both set and clear.
  for (uint64_t pts : {uint64_t(0), uint64_t(1), uint64_t(0x1FFFFFFFF), uint64_t(0x123456789),
                       uint64_t(0x0AAAAAAAA), uint64_t(0x155555555)}) {
    Bytes field = PtsField(pts);
    uint64_t value = 0;
    ASSERT_TRUE(mpeg::ReadPtsField(field.data(), &value));
    EXPECT_EQ(pts, value);
    Bytes both = PtsField(pts, 0x3);  // '0011': PTS of a PTS+DTS pair
    ASSERT_TRUE(mpeg::ReadPtsField(both.data(), &value));
    EXPECT_EQ(pts, value);
  }
  struct Case {
    int byte;
    // Bit 0 of bytes 2 and 4 is a marker that must be 1; clearing either one makes the field no
    // stamp.
    uint8_t mask;
  } broken[] = {{2, 0x01}, {4, 0x01}};
  for (const Case& c : broken) {
    Bytes field = PtsField(90000);
    field[c.byte] &= uint8_t(~c.mask);
    uint64_t value = 0;
    EXPECT_FALSE(mpeg::ReadPtsField(field.data(), &value)) << "byte " << c.byte;
  }
  // Only 2 and 3 are accepted in the high four bits. Prefix 1 marks the DTS of a pair, so a DTS
  // field cannot be taken for a PTS by mistake.
  for (uint8_t prefix : {0x0, 0x1, 0x4, 0x8, 0xF}) {
    Bytes field = PtsField(90000, prefix);
    uint64_t value = 0;
    EXPECT_FALSE(mpeg::ReadPtsField(field.data(), &value)) << int(prefix);
  }
  Bytes field = PtsField(90000);
  field[0] &= 0xFE;  // the first marker bit is not looked at
  uint64_t value = 0;
  EXPECT_TRUE(mpeg::ReadPtsField(field.data(), &value));
}

}  // namespace
}  // namespace qor_test
