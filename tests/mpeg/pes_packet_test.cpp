// The PES packet header in both forms: its length, where the payload
// starts, and the time stamp only where its field lies inside the packet.
#include "mpeg/pes_packet.h"

#include <gtest/gtest.h>

#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

TEST(PesPacketHeader, Mpeg2HeaderLengthAndStamp) {
  PesOptions o;
  o.pts = 0x123456789;
  o.extraHeaderBytes = 3;
  const Bytes packet = PesPacket(0xE0, Filler(40), o);
  ASSERT_EQ(mpeg::PesPacketBytes(packet.data(), packet.size()), packet.size());
  EXPECT_EQ(mpeg::PesPacketBytes(packet.data(), 5), 0u);
  mpeg::PesPacketHeader h;
  ASSERT_TRUE(mpeg::ReadPesPacketHeader(packet.data(), packet.size(), &h));
  EXPECT_FALSE(h.bMpeg1);
  EXPECT_EQ(h.cbHeader, 9u + 5 + 3);
  EXPECT_TRUE(h.bPtsValid);
  EXPECT_EQ(h.pts, 0x123456789u);

  o.breakPtsMarker = true;
  const Bytes broken = PesPacket(0xE0, Filler(40), o);
  ASSERT_TRUE(mpeg::ReadPesPacketHeader(broken.data(), broken.size(), &h));
  EXPECT_FALSE(h.bPtsValid) << "a field with a wrong marker is no stamp";
  EXPECT_EQ(h.pts, 0u);

  const Bytes unstamped = PesPacket(0xC0, Filler(40));
  ASSERT_TRUE(mpeg::ReadPesPacketHeader(unstamped.data(), unstamped.size(), &h));
  EXPECT_EQ(h.cbHeader, 9u);
  EXPECT_FALSE(h.bPtsValid);
}

TEST(PesPacketHeader, StampOnlyInsideThePacket) {
  // A flagged stamp whose field would run past a 13-byte packet is not read,
  // whatever the bytes behind the packet say.
  Bytes packet = PesPacket(0xE0, Bytes{}, uint64_t(90000));
  packet.resize(13);
  packet[4] = 0;
  packet[5] = 7;
  mpeg::PesPacketHeader h;
  ASSERT_TRUE(mpeg::ReadPesPacketHeader(packet.data(), packet.size(), &h));
  EXPECT_FALSE(h.bPtsValid);
  // A header that claims more than its packet is read as it claims: the
  // callers cut payloads and decide.
  Bytes claims = PesPacket(0xE0, Filler(4));
  claims[8] = 200;
  ASSERT_TRUE(mpeg::ReadPesPacketHeader(claims.data(), claims.size(), &h));
  EXPECT_EQ(h.cbHeader, 209u);
  // Shorter than the MPEG-2 header's fixed bytes.
  const Bytes tiny = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x80, 0x80};
  EXPECT_FALSE(mpeg::ReadPesPacketHeader(tiny.data(), tiny.size(), &h));
}

TEST(PesPacketHeader, Mpeg1Forms) {
  struct Case {
    const char* name;
    Mpeg1PesOptions o;
    size_t header;
    bool pts;
  } cases[] = {
      {"bare", {}, 7, false},
      {"stuffing and buffer", {3, true, std::nullopt, std::nullopt}, 6 + 3 + 2 + 1, false},
      {"pts", {0, false, uint64_t(4500), std::nullopt}, 11, true},
      {"pts and dts", {2, true, uint64_t(4500), uint64_t(900)}, 6 + 2 + 2 + 10, true},
  };
  for (const Case& c : cases) {
    const Bytes packet = Mpeg1PesPacket(0xC0, Filler(20), c.o);
    mpeg::PesPacketHeader h;
    ASSERT_TRUE(mpeg::ReadPesPacketHeader(packet.data(), packet.size(), &h)) << c.name;
    EXPECT_TRUE(h.bMpeg1) << c.name;
    EXPECT_EQ(h.cbHeader, c.header) << c.name;
    EXPECT_EQ(h.bPtsValid, c.pts) << c.name;
    if (c.pts) {
      EXPECT_EQ(h.pts, 4500u) << c.name;
    }
  }
  // A stamp code whose field runs past the packet, and a byte that is no code.
  Bytes cut = Mpeg1PesPacket(0xC0, Bytes{}, {0, false, uint64_t(4500), std::nullopt});
  cut.resize(9);
  cut[5] = 3;
  mpeg::PesPacketHeader h;
  EXPECT_FALSE(mpeg::ReadPesPacketHeader(cut.data(), cut.size(), &h));
  const Bytes noCode = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x02, 0x12, 0x34};
  EXPECT_FALSE(mpeg::ReadPesPacketHeader(noCode.data(), noCode.size(), &h));
}

TEST(PesPacketHeader, IdsWithoutOptionalHeader) {
  for (uint8_t id : {0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF}) {
    EXPECT_TRUE(mpeg::PesHasNoOptionalHeader(id)) << int(id);
    const Bytes packet = PesPacket(id, Filler(10));
    mpeg::PesPacketHeader h;
    ASSERT_TRUE(mpeg::ReadPesPacketHeader(packet.data(), packet.size(), &h));
    EXPECT_EQ(h.cbHeader, 6u) << int(id);
  }
  for (uint8_t id : {0xBD, 0xC0, 0xE0, 0xF3}) EXPECT_FALSE(mpeg::PesHasNoOptionalHeader(id)) << int(id);
}

}  // namespace
}  // namespace qor_test
