// Sub-streams asked for on the command line as a user runs demux: one that
// the recording has reaches its pin; one it never shows gives a warning
// line and status 1 at the end of the run.
#include <gtest/gtest.h>

#include "program_support.h"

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
