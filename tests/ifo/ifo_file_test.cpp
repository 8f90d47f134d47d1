#include "ifo/ifo_file.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <vector>

#include "ifo/ifo_memory.h"
#include "ifo_image_writer.h"
#include "tests/support/temp_file.h"

using qor_test::CTempFile;

namespace {

// Descriptors this process holds open right now.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

IfoFile* OpenBytes(const std::vector<uint8_t>& bytes) {
  CTempFile file(bytes);
  return OpenIfo(file.Path().c_str());
}

CIfoImageWriter OneChain() {
  CIfoImageWriter writer;
  writer.AddChain();
  return writer;
}

TEST(OpenIfo, ReadsTheVtsiAndTheWholeChainTable) {
  CIfoImageWriter writer = OneChain();
  writer.AddChain();
  const std::vector<uint8_t> bytes = writer.Build();
  IfoFile* ifo = OpenBytes(bytes);
  ASSERT_NE(ifo, nullptr);
  EXPECT_EQ(std::memcmp(ifo->vtsi, bytes.data(), kVtsiSize), 0);
  ASSERT_EQ(ifo->pgcitSize, writer.TableLength());
  EXPECT_EQ(std::memcmp(ifo->pgcit, bytes.data() + writer.TableOffset(), ifo->pgcitSize), 0);
  EXPECT_EQ(GetProgramChainCount(ifo), 2);
  CloseIfo(ifo);
  // The file is closed before the open returns; the IfoFile holds memory only.
  CTempFile file(bytes);
  const int descriptors = OpenDescriptors();
  ifo = OpenIfo(file.Path().c_str());
  ASSERT_NE(ifo, nullptr);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  CloseIfo(ifo);
}

TEST(OpenIfo, ReadsATableLargerThanOneSectorWhole) {
  // 5000 bytes: one chain and padding; the last byte is marked.
  CIfoImageWriter writer = OneChain();
  writer.TablePadding(5000 - writer.TableLength());
  std::vector<uint8_t> bytes = writer.Build();
  ASSERT_EQ(writer.TableLength(), 5000u);
  bytes.back() = 0x5A;
  IfoFile* ifo = OpenBytes(bytes);
  ASSERT_NE(ifo, nullptr);
  ASSERT_EQ(ifo->pgcitSize, 5000u);
  EXPECT_EQ(ifo->pgcit[4999], 0x5A);
  EXPECT_EQ(std::memcmp(ifo->pgcit, bytes.data() + writer.TableOffset(), 5000), 0);
  CloseIfo(ifo);
}

struct RefusedCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<RefusedCase> RefusedFiles() {
  std::vector<RefusedCase> cases;
  cases.push_back({"empty file", {}});
  std::vector<uint8_t> eleven = OneChain().Build();
  eleven.resize(11);
  cases.push_back({"11 bytes of the identifier", eleven});
  CIfoImageWriter vmg = OneChain();
  vmg.Identifier("DVDVIDEO-VMG");
  cases.push_back({"video manager", vmg.Build()});
  CIfoImageWriter lower = OneChain();
  lower.Identifier("dvdvideo-vts");
  cases.push_back({"identifier in lower case", lower.Build()});
  CIfoImageWriter sector0 = OneChain();
  sector0.PgcitSectorField(0);
  cases.push_back({"table sector 0", sector0.Build()});
  CIfoImageWriter beyond = OneChain();
  beyond.PgcitSector(5);
  std::vector<uint8_t> beyondBytes = beyond.Build();
  beyondBytes.resize(5 * 2048);  // the table's sector is not in the file
  cases.push_back({"table sector past the end", beyondBytes});
  // Sector 0x200001 x 2048 wraps a 32-bit offset to 2048, where the table
  // really is: the sector must not be taken for sector 1.
  CIfoImageWriter wraps = OneChain();
  wraps.PgcitSectorField(0x200001);
  cases.push_back({"table sector whose offset wraps 32 bits", wraps.Build()});
  std::vector<uint8_t> incompleteBytes = OneChain().Build();
  incompleteBytes.pop_back();
  cases.push_back({"table one byte short", incompleteBytes});
  CIfoImageWriter large = OneChain();
  large.TablePadding(3000);
  std::vector<uint8_t> largeBytes = large.Build();
  largeBytes.resize(largeBytes.size() - 1);
  cases.push_back({"large table one byte short", largeBytes});
  CIfoImageWriter overflow = OneChain();
  overflow.LastByteField(0xFFFFFFFF);
  cases.push_back({"table length overflows 32 bits", overflow.Build()});
  CIfoImageWriter huge = OneChain();
  huge.LastByteField(0x7FFFFFFF);
  cases.push_back({"table of 2 GiB in a small file", huge.Build()});
  CIfoImageWriter tiny = OneChain();
  tiny.LastByteField(6);
  cases.push_back({"table too short for its header", tiny.Build()});
  std::vector<uint8_t> headerCut = OneChain().Build();
  headerCut.resize(2048 + 6);
  cases.push_back({"table header cut", headerCut});
  return cases;
}

// Largest block asked for while the hook is set.
size_t g_largestAllocation = 0;
bool RecordAllocation(size_t size) {
  if (size > g_largestAllocation) g_largestAllocation = size;
  return false;
}

TEST(OpenIfo, RefusesFilesThatAreNotCompleteVtsIfos) {
  const std::vector<RefusedCase> cases = RefusedFiles();
  const int descriptors = OpenDescriptors();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_largestAllocation = 0;
    SetIfoAllocationHook(RecordAllocation);
    EXPECT_EQ(OpenBytes(c.bytes), nullptr);
    SetIfoAllocationHook(nullptr);
    // A length the file cannot hold is refused before memory is sought.
    EXPECT_LE(g_largestAllocation, 2048u + c.bytes.size());
  }
  EXPECT_EQ(OpenIfo("/nonexistent/VTS_01_0.IFO"), nullptr);
  EXPECT_EQ(OpenIfo(nullptr), nullptr);
  // A folder opens but cannot be read: a read error.
  EXPECT_EQ(OpenIfo(::testing::TempDir().c_str()), nullptr);
  // Every refusal closed the file it had opened.
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(ReadTableAtSector, ReadsExactlyTheTable) {
  CIfoImageWriter writer = OneChain();
  writer.PgcitSector(2);
  std::vector<uint8_t> bytes = writer.Build();
  bytes.resize(bytes.size() + 4096, 0xCC);  // more data after the table
  FileReader* reader = FileOpenMemory(bytes.data(), bytes.size());
  uint32_t size = 0;
  uint8_t* table = ReadTableAtSector(reader, 2, &size);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(size, writer.TableLength());
  EXPECT_EQ(std::memcmp(table, bytes.data() + 4096, size), 0);
  std::free(table);
  EXPECT_EQ(ReadTableAtSector(reader, 0, &size), nullptr);
  FileClose(reader);
}

// Chain lookups: i within the count, the count limited to the entries the
// table holds, offsets inside the table only.
TEST(GetProgramChain, FindsChainsOnlyInsideTheTable) {
  CIfoImageWriter writer;
  writer.AddChain();
  writer.AddChain();
  writer.AddChain();
  writer.ChainOffsetField(1, writer.TableLength());      // just past the end
  writer.ChainOffsetField(2, writer.TableLength() - 1);  // the last byte
  IfoFile* ifo = OpenBytes(writer.Build());
  ASSERT_NE(ifo, nullptr);
  ASSERT_EQ(GetProgramChainCount(ifo), 3);

  size_t available = 99;
  const uint8_t* chain0 = GetProgramChain(ifo, 0, &available);
  ASSERT_NE(chain0, nullptr);
  EXPECT_EQ(chain0, ifo->pgcit + 8 + 3 * 8);
  EXPECT_EQ(available, ifo->pgcitSize - (8 + 3 * 8));
  EXPECT_EQ(GetProgramChain(ifo, 1, &available), nullptr);
  EXPECT_EQ(available, 0u);
  const uint8_t* chain2 = GetProgramChain(ifo, 2, &available);
  EXPECT_EQ(chain2, ifo->pgcit + ifo->pgcitSize - 1);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(GetProgramChain(ifo, 3), nullptr);
  EXPECT_EQ(GetProgramChain(ifo, -1), nullptr);
  EXPECT_EQ(GetProgramChain(ifo, INT32_MIN), nullptr);
  CloseIfo(ifo);
}

TEST(GetProgramChain, CountIsLimitedToTheEntriesTheTableHolds) {
  struct Case {
    uint16_t countField;
    uint32_t padding;
    int32_t expected;
  };
  // One chain laid out (8 + 8 + 0xEC bytes): the bytes after the header hold
  // (8 + 0xEC) / 8 = 30 whole entries.
  const Case cases[] = {{1, 0, 1}, {0, 0, 0}, {30, 0, 30}, {31, 0, 30}, {0xFFFF, 0, 30}, {0xFFFF, 8, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countField);
    CIfoImageWriter writer = OneChain();
    writer.ChainCountField(c.countField).TablePadding(c.padding);
    IfoFile* ifo = OpenBytes(writer.Build());
    ASSERT_NE(ifo, nullptr);
    EXPECT_EQ(GetProgramChainCount(ifo), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(GetProgramChain(ifo, c.expected), nullptr);
    }
    CloseIfo(ifo);
  }
  EXPECT_EQ(GetProgramChainCount(nullptr), 0);
  EXPECT_EQ(GetProgramChain(nullptr, 0), nullptr);
  CloseIfo(nullptr);
}

}  // namespace
