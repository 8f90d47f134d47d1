#include "ifo/stream_info_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(StreamInfoTable, NewTableIsZeroWithTheDefaultPalette) {
  auto table = std::make_unique<StreamInfoTable>();
  std::memset(table.get(), 0xA5, sizeof(*table));
  InitStreamInfoTable(table.get());
  EXPECT_EQ(table->audioCount, 0);
  EXPECT_EQ(table->subpictureCount, 0);
  EXPECT_EQ(table->hasAc3, 0);
  EXPECT_EQ(table->hasLpcm, 0);
  // Byte for byte: the palette at 41736 is (0,128,128) then 15 x
  // (255,128,128); every other byte is zero.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(table.get());
  for (size_t i = 0; i < sizeof(StreamInfoTable); ++i) {
    uint8_t expected = 0;
    if (i >= 41736 && i < 41784) {
      const size_t colour = (i - 41736) / 3, component = (i - 41736) % 3;
      expected = component == 0 ? (colour == 0 ? 0 : 255) : 128;
    }
    ASSERT_EQ(bytes[i], expected) << "byte " << i;
  }
}

TEST(StreamInfoTable, EntriesLieWhereHostsExpectThem) {
  // What crosses the control interface is the raw block; hosts find the
  // fields by these offsets.
  auto table = std::make_unique<StreamInfoTable>();
  InitStreamInfoTable(table.get());
  table->audio[1].kind = 0x01020304;
  table->audio[1].channels = 6;
  table->subpictures[2].substreamId = 0x22;
  table->hasLpcm = 1;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(table.get());
  EXPECT_EQ(bytes[20744 + 328 + 4], 0x04);  // little-endian
  EXPECT_EQ(bytes[20744 + 328 + 7], 0x01);
  EXPECT_EQ(bytes[20744 + 328 + 264], 6);
  EXPECT_EQ(bytes[8 + 2 * 324 + 1], 0x22);
  EXPECT_EQ(bytes[41785], 1);
}

}  // namespace
