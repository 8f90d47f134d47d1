// The pack header: clock, mux rate and length.
#include "mpeg/pack_header.h"

#include <gtest/gtest.h>

#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

TEST(PackHeader, ClockMuxRateAndLength) {
  for (uint64_t scr : {uint64_t(0), uint64_t(1), uint64_t(0x1FFFFFFFF), uint64_t(0x123456789), uint64_t(90000)}) {
    for (uint8_t stuffing : {uint8_t(0), uint8_t(3)}) {
      const Bytes header = PackHeader(scr, stuffing);
      mpeg::PackHeader info;
      ASSERT_TRUE(mpeg::ReadPackHeader(header.data(), header.size(), &info)) << scr;
      EXPECT_EQ(scr, info.scr);
      EXPECT_EQ(25200u, info.muxRate);
      // Fourteen fixed bytes, then the stuffing: with 3 stuffing bytes the next element starts at
      // 17.
      EXPECT_EQ(size_t(14 + stuffing), info.cbHeader);
    }
  }
  mpeg::PackHeader info;
  const Bytes good = PackHeader(1234);
  EXPECT_FALSE(mpeg::ReadPackHeader(good.data(), 13, &info)) << "cut short";
  const Bytes mpeg1 = Mpeg1PackHeader(1234);
  EXPECT_FALSE(mpeg::ReadPackHeader(mpeg1.data(), mpeg1.size(), &info)) << "MPEG-1";
  Bytes marker = good;
  // Bit 2 of byte 6 is a marker between clock bits 15 and 14; the clock value itself is untouched.
  marker[6] &= ~0x04;
  EXPECT_FALSE(mpeg::ReadPackHeader(marker.data(), marker.size(), &info)) << "marker";
  Bytes noRate = good;
  noRate[10] = noRate[11] = 0;
  // The mux rate takes 22 bits of bytes 10 to 12, followed by two marker bits. 0x03 keeps both
  // markers set, so only the zero rate can cause the refusal.
  noRate[12] = 0x03;
  EXPECT_FALSE(mpeg::ReadPackHeader(noRate.data(), noRate.size(), &info)) << "mux rate 0";
}

}  // namespace
}  // namespace qor_test
