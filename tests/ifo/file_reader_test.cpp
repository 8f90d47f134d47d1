/*
 * Checks positioned reads through one reader interface with two sources, a file on disk and a
 * block of memory. The parameterised fixture opens either source over the same bytes, so one table
 * of offsets and counts covers both. Separate tests cover failed opens, empty memory and a closed
 * reader. A count of 0 means the end was reached, while -1 means failure.
 */
#include "ifo/file_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tests/support/temp_file.h"

using qor_test::CTempFile;

namespace {

// The running int is narrowed on storing, so byte 255 holds 255 and byte 256 holds 0 again.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

struct ReadCase {
  const char* name;
  int64_t offset;
  size_t count;
  int64_t expected;  // bytes read, or -1
};

// The same table holds for a file and for bytes in memory: 300 bytes, byte i
// holding i mod 256.
const ReadCase kReadCases[] = {
    {"whole", 0, 300, 300},
    {"middle", 100, 50, 50},
    {"short at the end", 250, 100, 50},
    {"at the end", 300, 10, 0},
    {"past the end", 5000, 10, 0},
    {"nothing asked", 10, 0, 0},
    {"negative offset", -1, 10, -1},
};

class FileReaderTest : public ::testing::TestWithParam<bool> {
 protected:
  // m_file is built from m_bytes, so m_bytes must stay declared first: members are initialised in
  // declaration order.
  FileReaderTest() : m_bytes(Counting(300)), m_file(m_bytes) {}
  FileReader* Open() {
    return GetParam() ? FileOpenMemory(m_bytes.data(), m_bytes.size()) : FileOpenRead(m_file.Path().c_str());
  }
  std::vector<uint8_t> m_bytes;
  CTempFile m_file;
};

TEST_P(FileReaderTest, ReadsAtAbsoluteOffsets) {
  FileReader* reader = Open();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(FileSize(reader), 300);
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    // The extra byte is a guard: a full read of 300 must leave buffer[300] at 0xEE, and a failed
    // read must leave buffer[0].
    std::vector<uint8_t> buffer(c.count + 1, 0xEE);
    ASSERT_EQ(FileReadAt(reader, c.offset, buffer.data(), c.count), c.expected);
    for (int64_t i = 0; i < c.expected; ++i) EXPECT_EQ(buffer[i], static_cast<uint8_t>(c.offset + i));
    // Nothing beyond what was read is written.
    EXPECT_EQ(buffer[c.expected > 0 ? c.expected : 0], 0xEE);
  }
  FileClose(reader);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, FileReaderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST(FileReaderOpen, MissingFileGivesNone) {
  EXPECT_EQ(FileOpenRead("/nonexistent/folder/VTS_01_0.IFO"), nullptr);
  EXPECT_EQ(FileOpenRead(nullptr), nullptr);
}

// An empty source still gives a reader, unlike a failed open, and reading it reports the end with
// 0, not -1.
TEST(FileReaderOpen, EmptyMemoryIsAnEmptyFile) {
  FileReader* reader = FileOpenMemory(nullptr, 0);
  ASSERT_NE(reader, nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(FileReadAt(reader, 0, &byte, 1), 0);
  EXPECT_EQ(FileSize(reader), 0);
  FileClose(reader);
}

TEST(FileReaderOpen, ClosedReaderFailsEveryRead) {
  FileReader closed{-1, false, nullptr, 0};
  uint8_t byte = 0;
  EXPECT_EQ(FileReadAt(&closed, 0, &byte, 1), -1);
  EXPECT_EQ(FileReadAt(nullptr, 0, &byte, 1), -1);
  EXPECT_EQ(FileSize(&closed), -1);
  FileClose(nullptr);  // accepted
}

}  // namespace
