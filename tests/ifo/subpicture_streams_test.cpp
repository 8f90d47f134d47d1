// What a load lists for a chain's subpicture streams: the display modes the
// video attributes select, the control rules and the labels.
#include <gtest/gtest.h>

#include <functional>

#include "ifo_image_writer.h"
#include "load_helpers.h"

namespace {

// One row of the test table: `build` fills the image, and `expected` gives 0xBD, the sub-stream id
// and the label of each entry, in order.
struct SubpictureCase {
  const char* name;
  std::function<void(CIfoImageWriter&)> build;  // one chain is already added
  std::vector<SubpictureEntry> expected;
};

// Control 0 names a different stream for every display: 4:3 1, wide 2,
// letterbox 3, pan&scan 4; the video attributes decide which count.
void FourDisplays(CIfoImageWriter& w, uint8_t video) {
  w.VideoAttributes(video).AddSubpicture("en");
  // Four distinct numbers make the result show which displays counted: number n is listed as 0x20
  // + n, so video 0x02 leaves wide 2 and letterbox 3, that is 0x22 and 0x23.
  w.Chain(0).Subpicture(0, true, 1, 2, 3, 4);
}

const std::vector<SubpictureCase>& SubpictureCases() {
  // Built on the first call; being static, it keeps the returned reference valid afterwards.
  static const std::vector<SubpictureCase> cases = {
      {"two streams",
       [](CIfoImageWriter& w) {
         w.AddSubpicture("en").AddSubpicture("fr");
         w.Chain(0).Subpicture(0, 0).Subpicture(1, 1);
       },
       {{0xBD, 0x20, "English[0x20]"}, {0xBD, 0x21, "Francais[0x21]"}}},
      {"wide, letterbox and pan&scan",
       [](CIfoImageWriter& w) { FourDisplays(w, 0x00); },
       {{0xBD, 0x22, "English[0x22]"}, {0xBD, 0x23, "English[0x23]"}, {0xBD, 0x24, "English[0x24]"}}},
      {"bit 0: the 4:3 number only",
       [](CIfoImageWriter& w) { FourDisplays(w, 0x01); },
       {{0xBD, 0x21, "English[0x21]"}}},
      {"bit 1: no pan&scan",
       [](CIfoImageWriter& w) { FourDisplays(w, 0x02); },
       {{0xBD, 0x22, "English[0x22]"}, {0xBD, 0x23, "English[0x23]"}}},
      {"bits 0 and 1: the 4:3 number only",
       [](CIfoImageWriter& w) { FourDisplays(w, 0x03); },
       {{0xBD, 0x21, "English[0x21]"}}},
      {"other video bits change nothing",
       [](CIfoImageWriter& w) { FourDisplays(w, 0xFC); },
       {{0xBD, 0x22, "English[0x22]"}, {0xBD, 0x23, "English[0x23]"}, {0xBD, 0x24, "English[0x24]"}}},
      {"a number below its index is ignored",
       [](CIfoImageWriter& w) {
         w.AddSubpicture("en").AddSubpicture("fr");
         // Control index 1 names stream 0, and 0 < 1, so nothing is listed.
         w.Chain(0).Subpicture(1, 0);
       },
       {}},
      {"a later index overwrites an earlier one",
       [](CIfoImageWriter& w) {
         w.AddSubpicture("en").AddSubpicture("fr");
         // Both indexes name stream 5, which gives one entry, 0x20 + 5 = 0x25, labelled from index
         // 1.
         w.Chain(0).Subpicture(0, 5).Subpicture(1, 5);
       },
       {{0xBD, 0x25, "Francais[0x25]"}}},
      {"unavailable controls are skipped",
       [](CIfoImageWriter& w) {
         w.AddSubpicture("en").AddSubpicture("fr");
         w.Chain(0).Subpicture(0, false, 0, 0, 0, 0).Subpicture(1, 1);
       },
       {{0xBD, 0x21, "Francais[0x21]"}}},
      {"stream 31, and a count above 32 examines 32",
       [](CIfoImageWriter& w) {
         // Only attribute 31 is Japanese, so the label shows which of the 32 was used.
         for (int k = 0; k < 32; ++k) w.AddSubpicture(k == 31 ? "ja" : "en");
         w.SubpictureCount(0xFFFF);
         // Number 31 equals its index, so it is not ignored and becomes 0x20 + 31 = 0x3F.
         w.Chain(0).Subpicture(31, 31);
       },
       {{0xBD, 0x3F, "Japanese[0x3f]"}}},
      {"only the title set's streams are examined",
       [](CIfoImageWriter& w) {
         w.AddSubpicture("en").AddSubpicture("fr").SubpictureCount(1);
         // Both controls are available, but the count of 1 ends the examination before index 1, so
         // 0x21 stays out.
         w.Chain(0).Subpicture(0, 0).Subpicture(1, 1);
       },
       {{0xBD, 0x20, "English[0x20]"}}},
      {"unknown language",
       [](CIfoImageWriter& w) {
         // A language without a known name still gets its entry; only the name before the bracket
         // is missing.
         w.AddSubpicture("qq");
         w.Chain(0).Subpicture(0, 0);
       },
       {{0xBD, 0x20, "[0x20]"}}},
  };
  return cases;
}

TEST(SubpictureStreams, ListsWhatTheChainMakesAvailable) {
  for (const SubpictureCase& c : SubpictureCases()) {
    SCOPED_TRACE(c.name);
    CIfoImageWriter writer;
    // The chain must exist before `build` runs, since the cases reach it through Chain(0).
    writer.AddChain();
    c.build(writer);
    auto table = NewTable();
    EXPECT_EQ(LoadImage(writer.Build(), table.get()), "");
    EXPECT_EQ(ListedSubpictures(*table), c.expected);
    EXPECT_EQ(table->audioCount, 0);
  }
}

}  // namespace
