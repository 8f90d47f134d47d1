// The program gathers what it writes in buffers, which nobody should see:
// while a recording grows, what the filter has delivered is on disk (or on
// standard output) as soon as the reader waits at the end of the data, not
// only when the run ends; and a write that fails when a buffer goes out,
// late in the run or at its end, is reported as one that failed at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "host/inspect/pes_walk.h"
#include "program_support.h"

namespace host_test {
namespace {

// Where the writer pauses, holding the file open: the reader then waits
// there at the live edge for as long as the test likes.
constexpr size_t kPauseAt = 1000000;

// What the finished first kPauseAt bytes, up to the packet the pause cuts,
// give: everything the filter can deliver of them while the recording may
// still grow.
struct LiveEdgeCase {
  const char* name;
  std::vector<std::string> options;   // after "demux REC"
  bool bStdout;                       // standard output into DIR/stdout
  // The outputs to compare: the live run's file (under DIR) and the
  // finished part's (under DIR/part).
  std::vector<std::pair<std::string, std::string>> files;
};

const LiveEdgeCase kLiveEdgeCases[] = {
    {"Files",
     {"-o", "live"},
     false,
     {{"live/00-Video.m2v", "00-Video.m2v"}, {"live/00-Video.tsv", "00-Video.tsv"},
      {"live/01-AC3.ac3", "01-AC3.ac3"}, {"live/01-AC3.tsv", "01-AC3.tsv"},
      {"live/02-Audio.mpa", "02-Audio.mpa"}, {"live/02-Audio.tsv", "02-Audio.tsv"},
      {"live/03-Subpicture.sub", "03-Subpicture.sub"}, {"live/03-Subpicture.tsv", "03-Subpicture.tsv"}}},
    {"OnePinToStandardOutput", {"-o", "-", "--pin", "Video"}, true, {{"stdout", "00-Video.m2v"}}},
};

class LiveEdge : public ::testing::TestWithParam<LiveEdgeCase> {};

TEST_P(LiveEdge, WhatWasDeliveredIsWrittenOnceTheReaderWaits) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  CGrowingFile growing(sample, 300000, kPauseAt, 600000);
  std::vector<std::string> args = {"demux", growing.Path(), "--idle-exit", "1"};
  for (const std::string& option : GetParam().options) {
    args.push_back(option == "live" ? dir.File("live") : option);
  }
  CRunningProgram program(args, GetParam().bStdout ? dir.File("stdout") : "");
  ASSERT_TRUE(program.Started());
  // The writer pauses after the first piece that reaches kPauseAt: the
  // finished part is what it has written then.
  const auto pauseDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!growing.Pausing() && std::chrono::steady_clock::now() < pauseDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(growing.Pausing());
  // A packet the pause cuts waits for its bytes (a finished file, which
  // --idle-exit 0 takes the part for, gives what there is of it).
  const size_t cbPart = WalkPesPackets(sample.data(), growing.Size(), [](const PesPacketView&) { return true; });
  ASSERT_TRUE(WriteFile(dir.File("part.vob"), std::vector<uint8_t>(sample.begin(), sample.begin() + long(cbPart))));
  const ProgramResult part = RunProgram({"demux", dir.File("part.vob"), "-o", dir.File("part"), "--idle-exit", "0"});
  ASSERT_EQ(part.status, 0) << part.err;
  // Each output holds what the finished part gives, while the run goes on.
  auto caughtUp = [&] {
    for (const auto& f : GetParam().files) {
      if (ReadWholeFile(dir.File(f.first)) != ReadWholeFile(dir.File("part/" + f.second))) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!caughtUp() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(growing.Pausing()) << "the writer went on before the outputs caught up";
  EXPECT_TRUE(caughtUp()) << "what the reader delivered before it waited is not all written";
  growing.Resume();
  growing.Join();
  const ProgramResult run = program.Wait();
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto reference = ReadReference();
  EXPECT_EQ(ReadWholeFile(dir.File(GetParam().files.front().first)).size(), reference.at("0xE0").size);
}

INSTANTIATE_TEST_SUITE_P(Outputs, LiveEdge, ::testing::ValuesIn(kLiveEdgeCases),
                         [](const ::testing::TestParamInfo<LiveEdgeCase>& info) { return info.param.name; });

// A write that fails once a buffer goes out: when it fills (during the
// run, so the filter hears of it from the pin and aborts), or at the live
// edge or the end (a stream too short to fill one). The full disk is
// /dev/full, in place of one output file or of standard output.
struct FullCase {
  const char* name;
  std::vector<std::string> options;  // after "demux SAMPLE"; "out" is the scratch folder's
  const char* fullFile;              // the output that is /dev/full (under out/), or null for standard output
  const char* message;               // "out/" stands for the folder
};

const FullCase kFullCases[] = {
    {"StreamFileWhenItsBufferFills", {"-o", "out", "--pin", "Video"}, "00-Video.m2v",
     "cannot write out/00-Video.m2v: No space left on device (EC_ERRORABORT 0x80070070)"},
    {"StreamFileAtTheEnd", {"-o", "out", "--pin", "Subpicture"}, "03-Subpicture.sub",
     "cannot write out/03-Subpicture.sub: No space left on device"},
    {"IndexFile", {"-o", "out", "--pin", "Video"}, "00-Video.tsv", "cannot write out/00-Video.tsv: No space left on device"},
    {"OnePinToStandardOutputAtTheEnd", {"-o", "-", "--pin", "Subpicture"}, nullptr,
     "cannot write standard output: No space left on device"},
    {"ProgramStreamToStandardOutput", {"-o", "-"}, nullptr,
     "cannot write standard output: No space left on device (EC_ERRORABORT 0x80070070)"},
    {"ProgramStreamOfAShortRecording", {"-o", "-", "--pin", "Audio", "--pin", "Subpicture"}, nullptr,
     "cannot write standard output: No space left on device"},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class DiskFull : public ::testing::TestWithParam<FullCase> {};

TEST_P(DiskFull, OneLineAndStatus1) {
  CTempDir dir;
  const std::string out = dir.File("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  if (GetParam().fullFile) {
    ASSERT_EQ(symlink("/dev/full", (out + "/" + GetParam().fullFile).c_str()), 0);
  }
  std::vector<std::string> args = {"demux", SamplePath("sample.vob"), "--idle-exit", "0"};
  for (const std::string& option : GetParam().options) args.push_back(option == "out" ? out : option);
  const ProgramResult run = RunProgram(args, GetParam().fullFile ? "" : "/dev/full");
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_TRUE(Contains(run.err, Replaced(GetParam().message, "out/", out + "/"))) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Writes, DiskFull, ::testing::ValuesIn(kFullCases),
                         [](const ::testing::TestParamInfo<FullCase>& info) { return info.param.name; });

}  // namespace
}  // namespace host_test
