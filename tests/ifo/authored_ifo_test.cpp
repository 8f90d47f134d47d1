// The two VTS IFO files made by a DVD authoring tool (see
// tests/data/ifo/make_fixtures.sh for what went into them).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ifo/ifo_file.h"
#include "ifo/stream_info_loader.h"
#include "ifo/stream_kind.h"
#include "load_helpers.h"
#include "tests/support/temp_file.h"

namespace {

using qor_test::CTempFile;
using qor_test::ReadWholeFile;

std::string Fixture(const char* name) { return std::string(QOR_IFO_DATA_DIR) + "/" + name; }

TEST(AuthoredIfo, TwoAc3Streams) {
  const std::string path = Fixture("vts_ac3.ifo");
  IfoFile* ifo = OpenIfo(path.c_str());
  ASSERT_NE(ifo, nullptr);
  EXPECT_EQ(GetProgramChainCount(ifo), 1);
  CloseIfo(ifo);

  auto table = NewTable();
  const auto before = *table;
  EXPECT_EQ(LoadPath(path.c_str(), table.get()), "");
  EXPECT_EQ(ListedAudio(*table), (std::vector<AudioEntry>{{0xBD, 0x80, KIND_AC3, 6, 48, "AC3[0x80] - English"},
                                                          {0xBD, 0x81, KIND_AC3, 2, 48, "AC3[0x81] - Deutsch"}}));
  EXPECT_EQ(table->subpictureCount, 0);
  EXPECT_EQ(table->hasAc3, 1);
  EXPECT_EQ(table->hasLpcm, 0);
  EXPECT_EQ(std::memcmp(table->palette, before.palette, sizeof(table->palette)), 0);
}

TEST(AuthoredIfo, MpegAudioLpcmAndTwoSubpictureStreams) {
  const std::string path = Fixture("vts_mpeg_subs.ifo");
  IfoFile* ifo = OpenIfo(path.c_str());
  ASSERT_NE(ifo, nullptr);
  EXPECT_EQ(GetProgramChainCount(ifo), 2);
  CloseIfo(ifo);

  for (int32_t index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    auto table = NewTable();
    EXPECT_EQ(LoadPath(path.c_str(), table.get(), index), "");
    // The authoring tool numbers audio streams per coding: the LPCM stream
    // is attribute 1 with stream number 0, the first of its coding.
    EXPECT_EQ(ListedAudio(*table), (std::vector<AudioEntry>{{0x00, 0xC0, 0, 2, 48, "MPEG1[0xc0] - Francais"},
                                                            {0xBD, 0xA0, KIND_LPCM, 2, 96, "LPCM[0xa0] - English"}}));
    EXPECT_EQ(table->hasAc3, 0);
    EXPECT_EQ(table->hasLpcm, 1);
    // 16:9 without pan&scan: the wide and letterbox numbers count.
    EXPECT_EQ(ListedSubpictures(*table),
              (std::vector<SubpictureEntry>{{0xBD, 0x20, "English[0x20]"}, {0xBD, 0x21, "Francais[0x21]"}}));
    EXPECT_EQ(table->palette[0].y, 0xEB);
    for (int c = 1; c < 16; ++c) EXPECT_EQ(table->palette[c].y, 0x10) << c;
    for (const YCrCbColour& colour : table->palette) {
      EXPECT_EQ(colour.cr, 0x80);
      EXPECT_EQ(colour.cb, 0x80);
    }
  }
}

// The recording of tests/data/recording authored as three program chains:
// the authoring tool numbers each coding from 0, so its AC-3, MPEG and LPCM
// streams are all stream 0, and each chain lists all three.
TEST(AuthoredIfo, ARecordingsOwnIfoListsEveryCodingsStreamZero) {
  const std::string path = Fixture("vts_recording.ifo");
  for (int32_t index : {0, 1, 2, 3, 99}) {
    SCOPED_TRACE(index);
    auto table = NewTable();
    StreamInfoLoadReport report{};
    ::testing::internal::CaptureStderr();
    LoadStreamInfo(path.c_str(), table.get(), index, &report);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ListedAudio(*table), (std::vector<AudioEntry>{{0xBD, 0x80, KIND_AC3, 1, 48, "AC3[0x80] - English"},
                                                            {0x00, 0xC0, 0, 2, 48, "MPEG1[0xc0] - Francais"},
                                                            {0xBD, 0xA0, KIND_LPCM, 1, 48, "LPCM[0xa0] - Deutsch"}}));
    EXPECT_EQ(table->hasAc3, 1);
    EXPECT_EQ(table->hasLpcm, 1);
    EXPECT_EQ(report.chainCount, 3);
    EXPECT_EQ(report.described, index < 3 ? index : 0);
    EXPECT_EQ(report.describedPresence, CHAIN_READ);
  }
}

// The same file with the search pointer of its second chain moved past the
// end of the file: that chain is reported as unreadable, not described as
// one without streams; the others are as they were.
TEST(AuthoredIfo, AChainPointingPastTheEndOfTheFileIsReported) {
  std::vector<uint8_t> image = ReadWholeFile(Fixture("vts_recording.ifo"));
  ASSERT_EQ(image.size(), 12288u);
  const size_t entry = 2 * 2048 + 8 + 8 * 1 + 4;  // the table at sector 2, chain 1's offset
  image[entry] = 0x00;
  image[entry + 1] = 0x10;  // 0x00100000: 1 MiB, past the file's 12 KiB
  image[entry + 2] = 0x00;
  image[entry + 3] = 0x00;
  CTempFile file(image);
  for (int32_t index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    auto table = NewTable();
    StreamInfoLoadReport report{};
    LoadStreamInfo(file.Path().c_str(), table.get(), index, &report);
    EXPECT_EQ(report.chainCount, 3);
    EXPECT_EQ(report.described, index);
    EXPECT_EQ(report.describedPresence, index == 1 ? CHAIN_OUTSIDE_TABLE : CHAIN_READ);
    EXPECT_EQ(table->audioCount, index == 1 ? 0 : 3);
  }
}

}  // namespace
