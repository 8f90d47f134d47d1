// page as a user runs it on a recording without an IFO: the lists offer the
// sub-streams the filter met, a pick switches the pin to the other language;
// with the sample's IFO the lists are the IFO's; --json says the same.
#include <gtest/gtest.h>

#include "program_support.h"

namespace host_test {
namespace {

std::string Fixture(const std::string& name) { return std::string(QOR_DATA_DIR) + "/probe/" + name; }

TEST(PageProgram, WithoutAnIfoTheListsOfferWhatTheFilterMet) {
  // The pick counts from 0, so AC3=1 is the second entry, AC3[0x81].
  const ProgramResult run = RunProgram({"page", Fixture("two_languages.vob"), "--pick", "AC3=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The star marks the current entry. The first AC3 text shows the list before the pick, with the
  // star on 0x80, and the later one shows it moved to 0x81. Each part is searched for on its own,
  // so their order is not checked.
  for (const char* part : {"list 1000 \"AC3\"\n      * AC3[0x80]\n        AC3[0x81]\n",
                           "list 1003 \"Subtitle\"\n        -- No Subtitle --\n      * Subpicture[0x20]\n",
                           "picked entry 1 of the AC3 list", "        AC3[0x80]\n      * AC3[0x81]\n",
                           "sub-streams: AC3 0x81, LPCM none, Subpicture 0x20"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
}

TEST(PageProgram, TheSecondLpcmTrackCanBeChosen) {
  const ProgramResult run = RunProgram({"page", Fixture("lpcm.vob"), "--pick", "LPCM=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // This is the list before the pick; the sub-streams line below shows the result, 0xA1.
  EXPECT_TRUE(Contains(run.out, "list 1001 \"LPCM\"\n      * LPCM[0xa0]\n        LPCM[0xa1]\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "sub-streams: AC3 none, LPCM 0xA1, Subpicture none")) << run.out;
}

TEST(PageProgram, WithTheIfoTheListsAreTheIfos) {
  const ProgramResult run = RunProgram({"page", SamplePath("sample.vob"), "--ifo", SamplePath("sample.ifo")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The text after the last entry is part of the match, so an extra entry at the end of the list
  // would fail the test.
  EXPECT_TRUE(Contains(run.out, "list 1000 \"AC3\"\n      * AC3[0x80] - English\n        AC3[0x81] - Deutsch\n  text"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "list 1003 \"Subtitle\"\n        -- No Subtitle --\n      * English[0x20]\n        "
                                "Deutsch[0x21]\n  text"))
      << run.out;
}

TEST(PageProgram, JsonShowsTheListsBeforeAndAfterThePicks) {
  // Entry 0 of the Subtitle list is "-- No Subtitle --", not a stream, so this pick turns
  // subtitles off and page_after reports subpicture 255.
  const ProgramResult run = RunProgram({"page", Fixture("two_languages.vob"), "--json", "--pick", "Subtitle=0"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* part : {"\"title\": \"TimeShift Property\"", "\"label\": \"AC3\"", "\"AC3[0x81]\"",
                           "\"picks\": [\n    {\n      \"list\": \"Subtitle\",\n      \"index\": 0\n    }\n  ]",
                           "\"page_after\": {", "\"subpicture\": 255"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
}

}  // namespace
}  // namespace host_test
