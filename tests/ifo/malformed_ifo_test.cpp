// Malformed IFO files of every kind: cut short anywhere, header fields with
// extreme values, random damage. Run under AddressSanitizer these prove that
// no read leaves the blocks; the checks prove what such files load as.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ifo/file_reader.h"
#include "ifo/ifo_file.h"
#include "ifo/ifo_streams.h"
#include "ifo/stream_info_loader.h"
#include "ifo_image_writer.h"
#include "load_helpers.h"
#include "tests/support/temp_file.h"

using qor_test::CTempFile;
using qor_test::ReadWholeFile;

namespace {

bool SameBytes(const StreamInfoTable& a, const StreamInfoTable& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// A load from bytes in memory, through the same steps as a load from a file.
// False when the bytes are no usable VTS IFO.
bool LoadFromMemory(const std::vector<uint8_t>& bytes, StreamInfoTable* table, int32_t index = 0) {
  FileReader* reader = FileOpenMemory(bytes.data(), bytes.size());
  IfoFile* ifo = ReadIfo(reader);
  FileClose(reader);
  ChainStreams* chains = nullptr;
  int32_t count = 0;
  const bool decoded = ifo != nullptr && DecodeIfoStreams(ifo, &chains, &count);
  CloseIfo(ifo);
  if (decoded) ApplyChainStreams(chains, count, index, table);
  FreeChainStreams(chains);
  return decoded;
}

// Everything a load may leave in a table must still be a sound table.
void ExpectSound(const StreamInfoTable& table) {
  EXPECT_GE(table.audioCount, 0);
  EXPECT_LE(table.audioCount, 8);
  EXPECT_GE(table.subpictureCount, 0);
  EXPECT_LE(table.subpictureCount, 32);
  for (const AudioStreamInfo& a : table.audio) {
    EXPECT_NE(std::memchr(a.label, 0, sizeof(a.label)), nullptr);
    EXPECT_LE(std::strlen(a.label), 33u);
  }
  for (const SubpictureStreamInfo& s : table.subpictures) EXPECT_NE(std::memchr(s.label, 0, sizeof(s.label)), nullptr);
}

// Two chains with audio, subpictures and palettes, in a table over one
// sector long.
CIfoImageWriter RichWriter() {
  CIfoImageWriter writer;
  writer.AddAudio(0, 6, 0, "en").AddAudio(4, 2, 1, "de").AddSubpicture("en").AddSubpicture("fr");
  writer.AddChain().Audio(0, true, 0).Audio(1, true, 1).Subpicture(0, 0).Subpicture(1, 1).Colour(5, 1, 2, 3);
  writer.AddChain().Audio(1, true, 1).Subpicture(1, 1).Colour(5, 4, 5, 6);
  writer.TablePadding(2000);
  return writer;
}

TEST(MalformedIfo, CutAtEveryOffset) {
  CIfoImageWriter writer = RichWriter();
  const std::vector<uint8_t> image = writer.Build();
  ASSERT_GT(writer.TableLength(), 2048u);
  auto complete = NewTable();
  ASSERT_EQ(LoadImage(image, complete.get(), 1), "");
  ASSERT_EQ(complete->audioCount, 1);

  CTempFile file;
  const std::string message = "* Unable to parse \"" + file.Path() + "\" as IFO-File\n";
  for (size_t cut = 0; cut < image.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
    file.Replace(prefix);
    auto table = NewTable();
    const auto before = *table;
    // Every cut loses part of the table (it ends the file), so every cut
    // fails the load.
    ASSERT_EQ(LoadPath(file.Path().c_str(), table.get(), 1), message);
    ASSERT_TRUE(SameBytes(*table, before));
    ASSERT_FALSE(LoadFromMemory(prefix, table.get()));
  }
  file.Replace(image);
  auto table = NewTable();
  EXPECT_EQ(LoadPath(file.Path().c_str(), table.get(), 1), "");
  EXPECT_TRUE(SameBytes(*table, *complete));
}

TEST(MalformedIfo, AuthoredFileCutAtEveryOffset) {
  const std::vector<uint8_t> image = ReadWholeFile(std::string(QOR_IFO_DATA_DIR) + "/vts_mpeg_subs.ifo");
  ASSERT_EQ(image.size(), 12288u);
  auto complete = NewTable();
  ASSERT_TRUE(LoadFromMemory(image, complete.get()));
  // The table is the only part read: it lies at sector 2 and is 588 bytes.
  const size_t tableEnd = 2 * 2048 + 588;
  for (size_t cut = 0; cut < image.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto table = NewTable();
    const auto before = *table;
    const bool loaded =
        LoadFromMemory(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)), table.get());
    ASSERT_EQ(loaded, cut >= tableEnd);
    ASSERT_TRUE(SameBytes(*table, loaded ? *complete : before));
  }
}

TEST(MalformedIfo, HeaderFieldsWithExtremeValues) {
  struct Case {
    const char* name;
    void (*spoil)(CIfoImageWriter&);
    bool opens;
  };
  const Case cases[] = {
      {"chain offset 0xFFFFFFFF", [](CIfoImageWriter& w) { w.ChainOffsetField(0, 0xFFFFFFFF); }, true},
      {"chain offset 0x80000000", [](CIfoImageWriter& w) { w.ChainOffsetField(1, 0x80000000); }, true},
      {"chain offset 0", [](CIfoImageWriter& w) { w.ChainOffsetField(0, 0); }, true},
      {"chain count 0xFFFF", [](CIfoImageWriter& w) { w.ChainCountField(0xFFFF); }, true},
      {"audio and subpicture counts 0xFFFF", [](CIfoImageWriter& w) { w.AudioCount(0xFFFF).SubpictureCount(0xFFFF); },
       true},
      {"table length 0xFFFFFFFF", [](CIfoImageWriter& w) { w.LastByteField(0xFFFFFFFE); }, false},
      {"table length 1", [](CIfoImageWriter& w) { w.LastByteField(0); }, false},
      {"table length 8, no entries", [](CIfoImageWriter& w) { w.LastByteField(7); }, true},
      {"table sector 0xFFFFFFFF", [](CIfoImageWriter& w) { w.PgcitSectorField(0xFFFFFFFF); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIfoImageWriter writer = RichWriter();
    c.spoil(writer);
    std::vector<uint8_t> image = writer.Build();
    for (int32_t index : {0, 1, 40000}) {
      auto table = NewTable();
      const auto before = *table;
      const std::string said = LoadImage(image, table.get(), index);
      EXPECT_EQ(said.empty(), c.opens) << said;
      if (!c.opens) {
        EXPECT_TRUE(SameBytes(*table, before));
      }
      ExpectSound(*table);
    }
  }
}

TEST(MalformedIfo, RandomDamageStaysInBounds) {
  const std::vector<uint8_t> original = RichWriter().Build();
  std::mt19937 rng(20261222);
  auto table = NewTable();
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> image = original;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < flips; ++f) {
      // Mostly the bytes that are read: VTSI fields, table header and chains.
      const size_t at = rng() % 4 ? (rng() % 2 ? 0x1F0 + rng() % 0x140 : 2048 + rng() % 600) : rng() % image.size();
      image[at] = static_cast<uint8_t>(rng());
    }
    if (rng() % 8 == 0) image.resize(rng() % image.size());
    loaded += LoadFromMemory(image, table.get(), static_cast<int32_t>(rng() % 3)) ? 1 : 0;
    ExpectSound(*table);
    if (HasFailure()) break;
  }
  EXPECT_GT(loaded, 1000);  // the damage was not just refused wholesale
}

}  // namespace
