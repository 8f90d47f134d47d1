// Sub-streams asked for on the command line as a user runs demux: one that
// the recording has reaches its pin; one it never shows gives a warning
// line and status 1 at the end of the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "program_support.h"
#include "tool_support.h"

namespace host_test {
namespace {

std::string Fixture(const std::string& name) { return std::string(QOR_DATA_DIR) + "/probe/" + name; }

TEST(SubstreamProgram, AnIdNeverMetIsAFailureWithAWarning) {
  const ProgramResult run =
      RunProgram({"demux", Fixture("two_languages.vob"), "--discard", "--idle-exit", "0", "--ac3", "0x85"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "warning: --ac3 0x85: no AC-3 sub-stream 0x85 in what was read (met: 0x80, 0x81)"))
      << run.err;
  EXPECT_TRUE(Contains(run.out, "pin 1 AC3: 0 samples")) << run.out;
}

TEST(SubstreamProgram, AnIdTheRecordingHasReachesItsPin) {
  const ProgramResult run =
      RunProgram({"demux", Fixture("two_languages.vob"), "--discard", "--idle-exit", "0", "--ac3", "0x81"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Contains(run.err, "warning")) << run.err;
  EXPECT_FALSE(Contains(run.out, "pin 1 AC3: 0 samples")) << run.out;
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {


TEST(SubstreamProgram, SeveralIdsWriteOneFilePerTrackInOneRun) {
  CTempDir dir;
  const ProgramResult run = RunProgram({"demux", Fixture("two_languages.vob"), "-o", dir.Path(), "--idle-exit", "0",
                                        "--pin", "AC3", "--ac3", "0x80,0x81", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "pin 1 AC3-0x80: 36 samples, 72192 bytes")) << run.out;
  EXPECT_TRUE(Contains(run.out, "pin 1 AC3-0x81: 84 samples, 168448 bytes")) << run.out;
  const std::vector<uint8_t> a = ReadWholeFile(dir.File("01-AC3-0x80.ac3"));
  const std::vector<uint8_t> b = ReadWholeFile(dir.File("01-AC3-0x81.ac3"));
  EXPECT_EQ(a.size(), 72192u);
  EXPECT_EQ(b.size(), 168448u);
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // Each track equals what ffmpeg extracts of it, byte for byte.
  for (int track = 0; track < 2; ++track) {
    const std::string out = dir.File("ffmpeg" + std::to_string(track) + ".ac3");
    ShellOutput("ffmpeg -v error -y -i '" + Fixture("two_languages.vob") + "' -map 0:a:" + std::to_string(track) +
          " -c copy -f ac3 '" + out + "'");
    EXPECT_EQ(ReadWholeFile(out), track == 0 ? a : b) << track;
  }
}

TEST(SubstreamProgram, SeveralTracksCannotShareStandardOutput) {
  const ProgramResult run = RunProgram({"demux", Fixture("two_languages.vob"), "-o", "-", "--pin", "AC3", "--idle-exit",
                                        "0", "--ac3", "0x80,0x81"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "several tracks of one kind need -o DIR")) << run.err;
}

}  // namespace
}  // namespace host_test
