/*
 * Checks a cursor over a byte buffer that reads big-endian values and never moves past the end.
 * Good reads advance the cursor and Seek places it anywhere up to the size. An operation that does
 * not fit leaves the cursor where it was and clears Ok(), which no later success sets again, so a
 * caller can do several reads and test Ok() once at the end.
 */
#include "mpeg/big_endian_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};

TEST(BigEndianReader, ReadsMostSignificantByteFirst) {
  CBigEndianReader reader(kBytes, sizeof(kBytes));
  EXPECT_EQ(reader.ReadU8(), 0x12);
  EXPECT_EQ(reader.ReadU16(), 0x3456);
  EXPECT_EQ(reader.Offset(), 3u);
  reader.Seek(1);
  EXPECT_EQ(reader.ReadU32(), 0x3456789Au);
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_TRUE(reader.Ok());
}

struct FailCase {
  const char* name;
  size_t start;                             // cursor before the operation
  // Must return false on failure. The reads compare with 0 because a failed read yields 0; the
  // bytes at the start positions are nonzero, so a partly read value would show up as true.
  bool (*operation)(CBigEndianReader&);     // the failing operation
};

const FailCase kFailCases[] = {
    {"u8 at the end", 5, [](CBigEndianReader& r) { return r.ReadU8() != 0; }},
    {"u16 over the end", 4, [](CBigEndianReader& r) { return r.ReadU16() != 0; }},
    {"u32 over the end", 2, [](CBigEndianReader& r) { return r.ReadU32() != 0; }},
    {"skip over the end", 3, [](CBigEndianReader& r) { return r.Skip(3); }},
    {"huge skip cannot wrap", 1, [](CBigEndianReader& r) { return r.Skip(SIZE_MAX); }},
    {"bytes over the end", 0, [](CBigEndianReader& r) {
       uint8_t out[6] = {};
       return r.ReadBytes(out, sizeof(out));
     }},
    {"seek past the end", 2, [](CBigEndianReader& r) { return r.Seek(6); }},
};

TEST(BigEndianReader, FailedOperationKeepsCursorAndSticks) {
  for (const FailCase& c : kFailCases) {
    SCOPED_TRACE(c.name);
    CBigEndianReader reader(kBytes, sizeof(kBytes));
    // Start 5 equals the size and is a legal position, so the seek must succeed before the read
    // there can fail.
    ASSERT_TRUE(reader.Seek(c.start));
    EXPECT_FALSE(c.operation(reader));
    EXPECT_EQ(reader.Offset(), c.start);
    EXPECT_FALSE(reader.Ok());
    // Later good reads still work, but the failure stays recorded.
    reader.Seek(0);
    EXPECT_EQ(reader.ReadU8(), 0x12);
    EXPECT_FALSE(reader.Ok());
  }
}

TEST(BigEndianReader, SeekToTheEndIsFine) {
  CBigEndianReader reader(kBytes, sizeof(kBytes));
  EXPECT_TRUE(reader.Seek(5));
  EXPECT_TRUE(reader.Ok());
  CBigEndianReader empty(nullptr, 100);  // no bytes: size is taken as 0
  EXPECT_EQ(empty.ReadU8(), 0);
  EXPECT_FALSE(empty.Ok());
}

}  // namespace
