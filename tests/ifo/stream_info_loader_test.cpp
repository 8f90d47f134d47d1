// How a load treats the table as a whole: what it rewrites, what it keeps,
// which chain it describes, and how it fails.
#include "ifo/stream_info_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ifo/ifo_memory.h"
#include "ifo/stream_kind.h"
#include "ifo_image_writer.h"
#include "load_helpers.h"
#include "tests/support/temp_file.h"

using qor_test::CTempFile;

namespace {

const char kMissing[] = "/nonexistent/VIDEO_TS/VTS_01_0.IFO";

bool SameBytes(const StreamInfoTable& a, const StreamInfoTable& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// A chain listing one subpicture stream with a recognisable palette.
std::vector<uint8_t> SubpictureImage(int firstColourY) {
  CIfoImageWriter writer;
  IfoChainLayout& chain = writer.AddChain().Subpicture(0, 0);
  for (int c = 0; c < 16; ++c) chain.Colour(c, static_cast<uint8_t>(firstColourY + c), 0x11, static_cast<uint8_t>(c));
  writer.AddSubpicture("en");
  return writer.Build();
}

TEST(LoadStreamInfo, ReplacesThePaletteOnlyWhenASubpictureIsListed) {
  auto table = NewTable();
  LoadImage(SubpictureImage(100), table.get());
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(table->palette[c].y, 100 + c);
    EXPECT_EQ(table->palette[c].cr, 0x11);
    EXPECT_EQ(table->palette[c].cb, c);
  }
  const auto withPalette = *table;

  // Audio only: the palette stays.
  CIfoImageWriter audioOnly;
  audioOnly.AddChain().Audio(0, true, 0).Colour(0, 1, 2, 3);
  audioOnly.AddAudio(0, 2, 0, "en");
  LoadImage(audioOnly.Build(), table.get());
  EXPECT_EQ(std::memcmp(table->palette, withPalette.palette, sizeof(table->palette)), 0);

  // A control entry available but no stream listed (its number lies below
  // its index): still no palette.
  CIfoImageWriter nothingListed;
  nothingListed.AddChain().Subpicture(1, 0).Colour(0, 1, 2, 3);
  nothingListed.AddSubpicture("en").AddSubpicture("fr");
  LoadImage(nothingListed.Build(), table.get());
  EXPECT_EQ(table->subpictureCount, 0);
  EXPECT_EQ(std::memcmp(table->palette, withPalette.palette, sizeof(table->palette)), 0);
}

TEST(LoadStreamInfo, SetsFlagsAndNeverClearsThem) {
  CIfoImageWriter ac3;
  ac3.AddChain().Audio(0, true, 0);
  ac3.AddAudio(0, 6, 0, "en");
  CIfoImageWriter lpcm;
  lpcm.AddChain().Audio(0, true, 0);
  lpcm.AddAudio(4, 2, 0, "en");
  CIfoImageWriter mpeg;
  mpeg.AddChain().Audio(0, true, 0);
  mpeg.AddAudio(2, 2, 0, "en");

  auto table = NewTable();
  LoadImage(ac3.Build(), table.get());
  EXPECT_EQ(table->hasAc3, 1);
  EXPECT_EQ(table->hasLpcm, 0);
  LoadImage(lpcm.Build(), table.get());
  EXPECT_EQ(table->hasAc3, 1);
  EXPECT_EQ(table->hasLpcm, 1);
  LoadImage(mpeg.Build(), table.get());
  EXPECT_EQ(table->hasAc3, 1);
  EXPECT_EQ(table->hasLpcm, 1);
  LoadPath("", table.get());
  EXPECT_EQ(table->hasAc3, 1);
  EXPECT_EQ(table->hasLpcm, 1);
}

TEST(LoadStreamInfo, RewritesCountsAndListedEntriesOnly) {
  // Two AC-3 streams, then a file with one MPEG stream: entry 1 keeps the
  // second AC-3 description beyond the new count, entry 0 keeps its kind.
  CIfoImageWriter two;
  two.AddChain().Audio(0, true, 0).Audio(1, true, 1).Subpicture(0, 0).Subpicture(1, 1);
  two.AddAudio(0, 6, 0, "  ").AddAudio(0, 2, 0, "de").AddSubpicture("en").AddSubpicture("fr");
  CIfoImageWriter one;
  one.AddChain().Audio(0, true, 0);
  one.AddAudio(2, 1, 2, "it");

  auto table = NewTable();
  LoadImage(two.Build(), table.get());
  ASSERT_STREQ(table->audio[0].label, "AC3[0x80] - Not Specified");  // longer than what follows
  const auto before = *table;
  LoadImage(one.Build(), table.get());
  EXPECT_EQ(table->audioCount, 1);
  EXPECT_EQ(table->subpictureCount, 0);
  EXPECT_EQ(ListedAudio(*table), (std::vector<AudioEntry>{{0x00, 0xC0, KIND_AC3, 1, 48, "MPEG1[0xc0] - Italiano"}}));
  EXPECT_EQ(std::memcmp(&table->audio[1], &before.audio[1], sizeof(AudioStreamInfo)), 0);
  EXPECT_EQ(std::memcmp(table->subpictures, before.subpictures, sizeof(table->subpictures)), 0);
  // The label field is rewritten whole: nothing of the longer earlier label
  // survives after the terminator.
  for (size_t i = std::strlen(table->audio[0].label); i < sizeof(table->audio[0].label); ++i) {
    ASSERT_EQ(table->audio[0].label[i], '\0') << i;
  }
}

// Chain i of these files lists AC-3 stream i, so the entry tells the chain.
std::vector<uint8_t> ChainsImage(int chains) {
  CIfoImageWriter writer;
  for (int i = 0; i < 8; ++i) writer.AddAudio(0, 2, 0, "en");
  for (int i = 0; i < chains; ++i) writer.AddChain().Audio(i % 8, true, i % 8);
  return writer.Build();
}

TEST(LoadStreamInfo, DescribesTheChosenChainOrChainZero) {
  struct Case {
    int chains;
    int32_t index;
    int described;
  };
  const Case cases[] = {{3, 0, 0}, {3, 2, 2}, {3, 3, 0}, {3, 5, 0}, {3, -1, 0}, {3, INT32_MIN, 0},
                        {6, 5, 5}, {6, INT32_MAX, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chains << " chains, index " << c.index);
    auto table = NewTable();
    LoadImage(ChainsImage(c.chains), table.get(), c.index);
    ASSERT_EQ(table->audioCount, 1);
    EXPECT_EQ(table->audio[0].substreamId, 0x80 + c.described);
  }
}

TEST(LoadStreamInfo, FileWithoutChainsOnlyClearsTheCounts) {
  auto table = NewTable();
  LoadImage(ChainsImage(2), table.get());
  auto expected = *table;
  expected.audioCount = 0;
  expected.subpictureCount = 0;
  CIfoImageWriter none;
  EXPECT_EQ(LoadImage(none.Build(), table.get()), "");
  EXPECT_TRUE(SameBytes(*table, expected));
}

TEST(LoadStreamInfo, EmptyPathOnlyClearsTheCounts) {
  for (const char* path : {"", static_cast<const char*>(nullptr)}) {
    auto table = NewTable();
    LoadImage(SubpictureImage(7), table.get());
    ASSERT_EQ(table->subpictureCount, 1);
    auto expected = *table;
    expected.audioCount = 0;
    expected.subpictureCount = 0;
    EXPECT_EQ(LoadPath(path, table.get()), "");
    EXPECT_TRUE(SameBytes(*table, expected));
  }
  LoadStreamInfo("", nullptr, 0);  // no table: nothing happens
}

TEST(LoadStreamInfo, UnusableFileLeavesTheTableAndSaysSoOnce) {
  CIfoImageWriter vmg;
  vmg.Identifier("DVDVIDEO-VMG").AddChain();
  CTempFile notIfo(vmg.Build());
  CTempFile empty;
  for (const std::string& path : {std::string(kMissing), notIfo.Path(), empty.Path()}) {
    SCOPED_TRACE(path);
    auto table = NewTable();
    LoadImage(SubpictureImage(7), table.get());
    const auto before = *table;
    EXPECT_EQ(LoadPath(path.c_str(), table.get()), "* Unable to parse \"" + path + "\" as IFO-File\n");
    EXPECT_TRUE(SameBytes(*table, before));
  }
}

TEST(LoadStreamInfo, ChainRunningPastTheTableIsAbsent) {
  // The table is cut (through its length field, the file still holds the
  // bytes) so that chain 1's palette, which ends at 0xE4, misses one byte.
  CIfoImageWriter writer;
  writer.AddSubpicture("en");
  writer.AddChain().Subpicture(0, 0).Colour(0, 9, 9, 9);
  writer.AddChain().Subpicture(0, 0).Colour(0, 1, 2, 3);
  const uint32_t chain1 = 8 + 2 * 8 + CIfoImageWriter::kChainSize;
  writer.LastByteField(chain1 + 0xE4 - 2);
  auto table = NewTable();
  LoadImage(writer.Build(), table.get(), 1);
  EXPECT_EQ(table->subpictureCount, 0);
  EXPECT_EQ(table->palette[0].y, 0);  // still the default palette
  LoadImage(writer.Build(), table.get(), 0);
  EXPECT_EQ(table->subpictureCount, 1);
  EXPECT_EQ(table->palette[0].y, 9);
  // With one more byte the chain is whole again.
  writer.LastByteField(chain1 + 0xE4 - 1);
  auto whole = NewTable();
  LoadImage(writer.Build(), whole.get(), 1);
  EXPECT_EQ(whole->subpictureCount, 1);
  EXPECT_EQ(whole->palette[0].y, 1);
}

// What a load reports beside the table: a host can tell a chain the file
// does not have (the table then describes chain 0) and a chain that cannot
// be read (the table then lists nothing) from one that lists nothing.
TEST(LoadStreamInfo, ReportsTheChainsItFoundAndTheOneItDescribed) {
  CIfoImageWriter pointerPastTheEnd;
  for (int i = 0; i < 3; ++i) pointerPastTheEnd.AddChain();
  pointerPastTheEnd.ChainOffsetField(1, 0x00100000);
  CIfoImageWriter cutOff;
  cutOff.AddChain();
  cutOff.AddChain();
  cutOff.LastByteField(8 + 2 * 8 + CIfoImageWriter::kChainSize + 0xE4 - 2);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;  // empty: the path is empty
    int32_t index;
    StreamInfoLoadReport expected;
  };
  const Case cases[] = {
      {"a chain the file has", ChainsImage(3), 2, {true, 3, 2, 2, CHAIN_READ}},
      {"an index past the chains", ChainsImage(3), 99, {true, 3, 99, 0, CHAIN_READ}},
      {"a negative index", ChainsImage(3), -1, {true, 3, -1, 0, CHAIN_READ}},
      {"no chain at all", CIfoImageWriter().Build(), 0, {true, 0, 0, -1, CHAIN_READ}},
      {"a search pointer past the end", pointerPastTheEnd.Build(), 1, {true, 3, 1, 1, CHAIN_OUTSIDE_TABLE}},
      {"the other chains of that file", pointerPastTheEnd.Build(), 2, {true, 3, 2, 2, CHAIN_READ}},
      {"a chain cut off by the table's end", cutOff.Build(), 1, {true, 2, 1, 1, CHAIN_CUT_OFF}},
      {"an empty path", {}, 1, {false, 0, 1, -1, CHAIN_READ}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFile file(c.image);
    auto table = NewTable();
    StreamInfoLoadReport report{};
    LoadStreamInfo(c.image.empty() ? "" : file.Path().c_str(), table.get(), c.index, &report);
    EXPECT_EQ(c.expected.fileRead, report.fileRead);
    EXPECT_EQ(c.expected.chainCount, report.chainCount);
    EXPECT_EQ(c.expected.requested, report.requested);
    EXPECT_EQ(c.expected.described, report.described);
    EXPECT_EQ(c.expected.describedPresence, report.describedPresence);
    if (c.expected.describedPresence != CHAIN_READ) {
      EXPECT_EQ(0, table->audioCount + table->subpictureCount);
    }
  }
  // A file that cannot be read says only that, and so does a missing one.
  ::testing::internal::CaptureStderr();
  StreamInfoLoadReport report{true, 7, 0, 7, CHAIN_CUT_OFF};
  auto table = NewTable();
  LoadStreamInfo(kMissing, table.get(), 3, &report);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(report.fileRead);
  EXPECT_EQ(0, report.chainCount);
  EXPECT_EQ(3, report.requested);
  EXPECT_EQ(-1, report.described);
  EXPECT_EQ(CHAIN_READ, report.describedPresence);
}

TEST(LoadStreamInfo, LoadsOnSeveralThreadsShareNothing) {
  // Each thread loads its own file into its own table, over and over; any
  // state shared between loads shows as a wrong table (or under the thread
  // sanitizer as a race).
  struct File {
    int mode;
    const char* audioLanguage;
    const char* subpictureLanguage;
  };
  const File files[] = {{0, "en", "fr"}, {4, "de", "ja"}, {2, "it", "  "}, {6, "xx", "zu"}};
  std::vector<std::unique_ptr<CTempFile>> temps;
  std::vector<std::unique_ptr<StreamInfoTable>> expected;
  for (const File& f : files) {
    CIfoImageWriter writer;
    writer.AddAudio(f.mode, 2, 0, f.audioLanguage).AddSubpicture(f.subpictureLanguage);
    writer.AddChain().Audio(0, true, 0).Subpicture(0, 0).Colour(1, static_cast<uint8_t>(f.mode), 1, 2);
    temps.push_back(std::make_unique<CTempFile>(writer.Build()));
    expected.push_back(NewTable());
    LoadStreamInfo(temps.back()->Path().c_str(), expected.back().get(), 0);
  }
  bool same[4] = {};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto table = NewTable();
      bool all = true;
      for (int round = 0; round < 50; ++round) {
        LoadStreamInfo(temps[t]->Path().c_str(), table.get(), 0);
        all = all && SameBytes(*table, *expected[t]);
      }
      same[t] = all;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < 4; ++t) EXPECT_TRUE(same[t]) << t;
}

// Refuses allocation number `g_refuseAt` (counting from 1) and counts them.
int g_allocations = 0;
int g_refuseAt = 0;
bool RefuseChosen(size_t) { return ++g_allocations == g_refuseAt; }

TEST(LoadStreamInfo, RunningOutOfMemoryLeavesTheTable) {
  // A table over two sectors, so the enlarging of the block is included.
  CIfoImageWriter writer;
  writer.AddAudio(0, 2, 0, "en").AddSubpicture("fr");
  writer.AddChain().Audio(0, true, 0).Subpicture(0, 0).Colour(3, 1, 2, 3);
  writer.TablePadding(3000);
  CTempFile file(writer.Build());

  int failures = 0;
  for (g_refuseAt = 1;; ++g_refuseAt) {
    auto table = NewTable();
    LoadImage(ChainsImage(1), table.get());
    const auto before = *table;
    g_allocations = 0;
    SetIfoAllocationHook(RefuseChosen);
    const std::string said = LoadPath(file.Path().c_str(), table.get());
    SetIfoAllocationHook(nullptr);
    if (g_allocations < g_refuseAt) {
      // Nothing was refused: the load went through.
      EXPECT_EQ(said, "");
      EXPECT_EQ(table->audioCount, 1);
      EXPECT_EQ(table->subpictureCount, 1);
      break;
    }
    SCOPED_TRACE(g_refuseAt);
    ++failures;
    EXPECT_EQ(said, "* Unable to parse \"" + file.Path() + "\" as IFO-File\n");
    EXPECT_TRUE(SameBytes(*table, before));
  }
  // Reader, file, VTSI block, table block, its enlargement, chain records.
  EXPECT_EQ(failures, 6);
}

}  // namespace
