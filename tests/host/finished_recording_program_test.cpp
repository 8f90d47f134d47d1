// qor-timeshift on recordings a recorder stopped in the middle of a packet
// (the cuts of tests/data/streams/make_finished_cuts.sh): once its run-end
// rule takes the recording as finished, or at once with --idle-exit 0, the
// program tells the filter so, and every stream file ends with the cut
// packet's payload, byte-identical to ffmpeg's stream copy of the cut file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>


#include "program_support.h"

namespace host_test {
namespace {

// The stream files demux writes, by the reference's kinds.
struct KindFile {
  const char* kind;
  const char* suffix;
};
const KindFile kKindFiles[] = {{"video", "-Video.m2v"}, {"audio", "-Audio.mpa"}, {"ac3", "-AC3.ac3"}};

struct EndRuleCase {
  const char* name;
  std::vector<std::string> options;  // after "demux CUT -o DIR"
  const char* end;                   // the summary's "end"
};

const EndRuleCase kEndRuleCases[] = {
    {"IdleExitZero", {"--idle-exit", "0"}, "caught up with the end of the file"},
    // Written an hour ago and held by nobody: finished by the default rule.
    {"DefaultRule", {}, "the recording is finished (no writer has it open)"},
};

class FinishedCutProgram : public ::testing::TestWithParam<EndRuleCase> {};

TEST_P(FinishedCutProgram, EveryStreamFileEndsWithTheCutPacket) {
  std::vector<ReferenceCut> cuts;
  std::map<std::string, ReferenceStream> reference;
  ReadCutReference("streams/finished_cuts.txt", &cuts, &reference);
  ASSERT_EQ(cuts.size(), 6u);
  for (const ReferenceCut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    CTempDir dir;
    std::vector<uint8_t> bytes = ReadWholeFile(DataPath(cut.file));
    ASSERT_LE(cut.at, bytes.size());
    bytes.resize(cut.at);
    const std::string path = dir.File(cut.name + ".vob");
    ASSERT_TRUE(WriteFile(path, bytes));
    const struct timeval anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(0, utimes(path.c_str(), anHourAgo));
    std::vector<std::string> args = {"demux", path, "-o", dir.File("out"), "--json"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const ProgramResult run = RunProgram(args);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Contains(run.out, std::string("\"end\": \"") + GetParam().end + "\"")) << run.out;
    int compared = 0;
    for (const KindFile& k : kKindFiles) {
      const auto ref = reference.find(cut.name + " " + k.kind);
      if (ref == reference.end()) continue;
      SCOPED_TRACE(k.kind);
      const std::string file = FindOutput(dir.File("out"), k.suffix);
      ASSERT_FALSE(file.empty()) << run.out;
      const std::vector<uint8_t> stream = ReadWholeFile(file);
      EXPECT_EQ(stream.size(), ref->second.size);
      EXPECT_EQ(Fnv1a64(stream), ref->second.fnv);
      ++compared;
    }
    EXPECT_GE(compared, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, FinishedCutProgram, ::testing::ValuesIn(kEndRuleCases),
                         [](const ::testing::TestParamInfo<EndRuleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace host_test
