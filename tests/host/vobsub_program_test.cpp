// demux writes the subpicture pin as VobSub as a user runs it: the .idx
// states the video's size, the IFO's palette and language and one line per
// unit; ffmpeg's VobSub demuxer lists one subtitle stream with as many
// packets as units were written. --raw keeps the raw units.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "program_support.h"
#include "tool_support.h"

namespace host_test {
namespace {

// QOR_DATA_DIR expands to a string literal, so the std::string around it is what makes the + signs
// join text; two bare literals cannot be added.
std::string Fixture(const std::string& name) { return std::string(QOR_DATA_DIR) + "/probe/" + name; }

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}


// Sub-stream 0x21 is picked and the IFO given, so palette and language must come from there. The
// same three units are checked in the index, in the .sub's size and through ffprobe.
TEST(VobSubProgram, TheSamplesSubtitlesWithTheIfo) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", SamplePath("sample.vob"), "-o", out.Path(), "--idle-exit", "0",
                                        "--ifo", SamplePath("sample.ifo"), "--pin", "Subpicture", "--sub", "0x21"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "3 subpicture units -> " + out.File("03-Subpicture.idx") + " (+ .sub)")) << run.out;
  const std::string idx = Text(out.File("03-Subpicture.idx"));
  // The leading newlines pin each entry to the start of a line. filepos is hexadecimal and counts
  // bytes into the .sub: each unit here fits one 2048-byte pack, so they start at 0, 0x800 = 2048
  // and 0x1000 = 4096.
  for (const char* part : {"# VobSub index file, v7 (do not modify this line!)\n", "\nsize: 720x576\n",
                           "\npalette: ffffff, 000000, ", "\nid: de, index: 0\n",
                           "\ntimestamp: 00:00:02:000, filepos: 000000000\n",
                           "\ntimestamp: 00:00:08:500, filepos: 000000800\n",
                           "\ntimestamp: 00:00:14:000, filepos: 000001000\n"}) {
    EXPECT_TRUE(Contains(idx, part)) << part << "\n" << idx;
  }
  EXPECT_EQ(ReadWholeFile(out.File("03-Subpicture.sub")).size(), 3u * 2048);
  // GTEST_SKIP leaves the test at this point, so the checks on the files themselves come first and
  // run without ffprobe too.
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const std::string probe = ShellOutput("ffprobe -v error -show_entries stream=codec_type,codec_name:stream_tags=language "
                                  "-show_entries packet=pts_time -of compact=p=0 '" + out.File("03-Subpicture.idx") + "'");
  int streams = 0, packets = 0;
  // With p=0 ffprobe prints no section names, so stream and packet lines are told apart by their
  // keys. Each match adds 1.
  for (const std::string& line : Lines(probe)) {
    streams += Contains(line, "codec_name=dvd_subtitle|codec_type=subtitle|tag:language=de");
    packets += Contains(line, "pts_time=");
  }
  EXPECT_EQ(streams, 1) << probe;
  EXPECT_EQ(packets, 3) << probe;
  // The second unit's time, 00:00:08:500 in the index, read back in seconds.
  EXPECT_TRUE(Contains(probe, "pts_time=8.500000")) << probe;
  // ffmpeg decodes every unit into a subtitle with one picture.
  const std::string frames =
      ShellOutput("ffprobe -v error -show_frames -of compact=p=0 '" + out.File("03-Subpicture.idx") + "' 2>&1");
  // A unit counts only if one line has both the type and a single rectangle. Error text, merged in
  // by 2>&1, adds nothing to the count but shows when it is wrong.
  int decoded = 0;
  for (const std::string& line : Lines(frames)) {
    decoded += Contains(line, "media_type=subtitle|") && Contains(line, "|num_rects=1");
  }
  EXPECT_EQ(decoded, 3) << frames;
}

// Two sub-streams of one pin go to separate files named by their ids. Each index counts filepos
// from 0 in its own .sub, so the second file's first unit is at 0 again.
TEST(VobSubProgram, WithoutAnIfoTheDefaultPaletteAndNoLanguage) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", Fixture("two_languages.vob"), "-o", out.Path(), "--idle-exit", "0",
                                        "--pin", "Subpicture", "--sub", "0x20,0x21"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string first = Text(out.File("02-Subpicture-0x20.idx"));
  const std::string second = Text(out.File("02-Subpicture-0x21.idx"));
  EXPECT_TRUE(Contains(first, "\npalette: 000000, ffffff, 808080, ")) << first;
  // Two dashes stand where the language code would be.
  EXPECT_TRUE(Contains(first, "\nid: --, index: 0\n")) << first;
  EXPECT_TRUE(Contains(first, "\ntimestamp: 00:00:00:200, filepos: 000000000\n")) << first;
  EXPECT_TRUE(Contains(first, "\ntimestamp: 00:00:01:500, filepos: 000000800\n")) << first;
  EXPECT_TRUE(Contains(second, "\ntimestamp: 00:00:02:200, filepos: 000000000\n")) << second;
  EXPECT_TRUE(Contains(run.out, "pin 2 Subpicture-0x20: 2 samples")) << run.out;
  EXPECT_TRUE(Contains(run.out, "pin 2 Subpicture-0x21: 1 samples")) << run.out;
}

// No --sub is given, and the bytes expected are those of sub-stream 0x20, not the 0x21 of the
// first test.
TEST(VobSubProgram, RawKeepsTheUnitsAsTheyAre) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", SamplePath("sample.vob"), "-o", out.Path(), "--idle-exit", "0",
                                        "--pin", "Subpicture", "--raw"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto reference = ReadReference();
  const std::vector<uint8_t> units = ReadWholeFile(out.File("03-Subpicture.sub"));
  // Size and hash together require the units unchanged, with no pack headers or padding added.
  EXPECT_EQ(units.size(), reference.at("0xBD/0x20").size);
  EXPECT_EQ(Fnv1a64(units), reference.at("0xBD/0x20").fnv);
  EXPECT_TRUE(ReadWholeFile(out.File("03-Subpicture.idx")).empty());
}

}  // namespace
}  // namespace host_test
