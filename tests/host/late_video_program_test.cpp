// qor-timeshift on recordings whose first video sequence header lies beyond
// the probe window (tests/data/late_video, made by make_late_video.sh, each
// cut again every 200,003 bytes): demux writes the video from that header,
// byte-identical to ffmpeg's stream copy of the same cut; where no header
// comes, probe says so.
#include <gtest/gtest.h>

#include "program_support.h"

namespace host_test {
namespace {

// The AC-3 file starts at its first sync word (see the filter's tests).
const std::pair<const char*, const char*> kKindFiles[] = {
    {"video", "-Video.m2v"}, {"audio", "-Audio.mpa"}, {"ac3sync", "-AC3.ac3"}};

TEST(LateVideoProgram, DemuxWritesTheVideoFromItsFirstHeader) {
  std::vector<ReferenceCut> cuts;
  std::map<std::string, ReferenceStream> reference;
  ReadCutReference("late_video/reference.txt", &cuts, &reference);
  ASSERT_EQ(cuts.size(), 9u);
  int compared = 0;
  for (const ReferenceCut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    // Only cuts with video: the others are the window's business.
    if (reference.count(cut.name + " video") == 0) continue;
    CTempDir dir;
    std::vector<uint8_t> bytes = ReadWholeFile(DataPath("late_video/" + cut.file));
    ASSERT_LT(cut.at, bytes.size());
    bytes.erase(bytes.begin(), bytes.begin() + long(cut.at));
    const std::string path = dir.File("cut.vob");
    ASSERT_TRUE(WriteFile(path, bytes));
    const ProgramResult run = RunProgram({"demux", path, "-o", dir.File("out"), "--idle-exit", "0"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const auto& k : kKindFiles) {
      const auto ref = reference.find(cut.name + " " + k.first);
      if (ref == reference.end()) continue;
      SCOPED_TRACE(k.first);
      const std::string file = FindOutput(dir.File("out"), k.second);
      ASSERT_FALSE(file.empty()) << run.out;
      const std::vector<uint8_t> stream = ReadWholeFile(file);
      EXPECT_EQ(stream.size(), ref->second.size);
      EXPECT_EQ(Fnv1a64(stream), ref->second.fnv);
    }
    ++compared;
  }
  EXPECT_EQ(compared, 6);
}

// Video packets without a sequence header: probe names how far it looked.
TEST(LateVideoProgram, ProbeSaysNoSequenceHeaderCameWithinTheBound) {
  std::vector<uint8_t> headless = ReadWholeFile(DataPath("late_video/late_dvd.vob"));
  ASSERT_GT(headless.size(), 400006u);
  headless.erase(headless.begin(), headless.begin() + 400006);  // the GOP after the last header
  CTempDir dir;
  struct Case {
    const char* name;
    size_t copies;
    std::string reason;
  };
  const Case cases[] = {
      {"short", 1, "no sequence header in its 49995 bytes: the video has no pin"},
      // Beyond the bound: the same GOP's end again and again (its clocks jump).
      {"long", 90, "no sequence header in the first 4 MiB: the video has no pin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < c.copies; ++i) bytes.insert(bytes.end(), headless.begin(), headless.end());
    const std::string path = dir.File(std::string(c.name) + ".vob");
    ASSERT_TRUE(WriteFile(path, bytes));
    const ProgramResult run = RunProgram({"probe", path});
    EXPECT_TRUE(Contains(run.out, "0x1e0  video")) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "(no pin: " + c.reason + ")")) << run.out << run.err;
  }
}

}  // namespace
}  // namespace host_test
