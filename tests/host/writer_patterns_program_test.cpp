// The run ends when the recording is finished, not before, whatever way
// the recorder writes: through any pause of a writer that keeps the file
// open, across the gaps of one that reopens it for every piece, after a new
// file was renamed over it (the run plays the file it opened to its end and
// says the path names another file), and where no lease can be had (a
// recorder of another user). Each row: a real file written by a child
// process; the outputs equal to the finished file's (a prefix for the
// rename rows); the run ends after the writer's end and within the grace
// of it. Time is compressed: a grace of 1 s, the gaps under it.
//
// Real time costs CI time: the table runs in the release build only.
#include <gtest/gtest.h>
#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <thread>

#include "program_support.h"
#include "writer_support.h"

namespace host_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGraceMs = 1000;  // --idle-exit 1
// What the machine may add to the grace before the run notices and ends.
constexpr int kSlackMs = 700;
constexpr uid_t kOtherUser = 65534;  // nobody
const char kTmpfs[] = "/dev/shm";

// The files of a demux folder and their bytes.
std::map<std::string, std::vector<uint8_t>> FolderFiles(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') files[e->d_name] = ReadWholeFile(dir + "/" + e->d_name);
    }
    closedir(d);
  }
  return files;
}

bool IsStreamFile(const std::string& name) { return name.size() < 4 || name.compare(name.size() - 4, 4, ".tsv") != 0; }

// Gaps that vary as a recorder's do, the same in every run.
std::vector<int> RandomGaps(size_t count, int maxMs) {
  std::mt19937 random(26);
  std::uniform_int_distribution<int> gap(0, maxMs);
  std::vector<int> gaps;
  for (size_t i = 0; i < count; ++i) gaps.push_back(gap(random));
  return gaps;
}

std::vector<int> Gaps(size_t count, int ms) { return std::vector<int>(count, ms); }

enum HostAs {
  HOST_AS_OWNER = 0,  // the host can take a lease
  HOST_NO_LEASE = 1,  // the seam: no lease to be had, as for a file of another user
  HOST_AS_OTHER = 2,  // the host runs as another user than the recorder (needs root)
};

struct WriterRow {
  const char* name;
  WriterPlan plan;
  HostAs host;
  bool prefix;        // the outputs are a prefix of the finished file's (the rename rows)
  const char* says;   // in the summary
  bool tmpfs = false; // the recording on a tmpfs (/dev/shm) instead of /tmp's disk
};

void PrintTo(const WriterRow& row, std::ostream* os) { *os << row.name; }

// "read to byte X of Y": the run's reader and its look at the file judged
// the same file, so X never exceeds Y.
void ExpectReadWithinTheFile(const std::string& summary) {
  const size_t at = summary.find("read to byte ");
  ASSERT_NE(at, std::string::npos) << summary;
  long long read = -1, size = -1;
  ASSERT_EQ(std::sscanf(summary.c_str() + at, "read to byte %lld of %lld", &read, &size), 2) << summary;
  EXPECT_LE(read, size) << summary;
}

class WriterPatterns : public ::testing::TestWithParam<WriterRow> {};

TEST_P(WriterPatterns, TheRunEndsWhenTheRecordingIsFinishedNotBefore) {
  if (kSanitized) GTEST_SKIP() << "real-time table: release build only";
  const WriterRow& row = GetParam();
  const std::vector<std::string> asOther = {"--reuid=" + std::to_string(kOtherUser),
                                            "--regid=" + std::to_string(kOtherUser), "--clear-groups",
                                            QOR_HOST_PROGRAM};
  if (row.host == HOST_AS_OTHER) {
    if (geteuid() != 0 || !HaveTool("setpriv")) GTEST_SKIP() << "a run as another user needs root and setpriv";
    // The program and its module must be reachable for that user.
    std::vector<std::string> version = asOther;
    version.push_back("--version");
    RunOptions probe;
    probe.program = "setpriv";
    if (RunProgram(version, probe).status != 0) GTEST_SKIP() << "user " << kOtherUser << " cannot run the program here";
  }
  struct statfs fs;
  if (row.tmpfs && (statfs(kTmpfs, &fs) != 0 || fs.f_type != TMPFS_MAGIC)) GTEST_SKIP() << kTmpfs << " is no tmpfs";
  CTempDir dir(row.tmpfs ? kTmpfs : "/tmp");
  ASSERT_FALSE(dir.Path().empty());
  // Another user writes the outputs.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  const ProgramResult reference =
      RunProgram({"demux", SamplePath("sample.vob"), "-o", dir.File("reference"), "--raw", "--idle-exit", "0"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const auto finished = FolderFiles(dir.File("reference"));

  const std::string rec = dir.File("rec.vob");
  CChildWriter writer(sample, rec, row.plan);
  ASSERT_TRUE(writer.Started());
  // The writer's end, seen from here.
  Clock::time_point writerEnd;
  int writerStatus = -1;
  std::thread waiter([&] {
    writerStatus = writer.Wait();
    writerEnd = Clock::now();
  });
  std::vector<std::string> args = {"demux", rec, "-o", dir.File("out"), "--raw", "--quiet", "--idle-exit", "1"};
  RunOptions options;
  if (row.host == HOST_NO_LEASE) options.env = {"QOR_HOST_NO_LEASE=1"};
  if (row.host == HOST_AS_OTHER) {
    options.program = "setpriv";
    args.insert(args.begin(), asOther.begin(), asOther.end());
  }
  CRunningProgram program(args, options);
  ASSERT_TRUE(program.Started());
  const ProgramResult run = program.Wait(120000);
  const Clock::time_point runEnd = Clock::now();
  waiter.join();
  ASSERT_EQ(writerStatus, 0);
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, row.says)) << run.out;
  ExpectReadWithinTheFile(run.out);
  // Not before the writer's end (a rename ends what the run plays earlier),
  // and within the grace of it.
  const long long afterMs = std::chrono::duration_cast<std::chrono::milliseconds>(runEnd - writerEnd).count();
  if (!row.prefix) {
    EXPECT_GE(afterMs, 0) << "the run ended before the writer did\n" << run.out;
  }
  EXPECT_LE(afterMs, kGraceMs + kSlackMs) << run.out;

  const auto outputs = FolderFiles(dir.File("out"));
  if (!row.prefix) {
    EXPECT_TRUE(outputs == finished) << run.out;
    return;
  }
  ASSERT_FALSE(outputs.empty());
  for (const auto& file : outputs) {
    if (!IsStreamFile(file.first)) continue;
    SCOPED_TRACE(file.first);
    ASSERT_EQ(finished.count(file.first), 1u);
    const std::vector<uint8_t>& whole = finished.at(file.first);
    ASSERT_LE(file.second.size(), whole.size());
    EXPECT_TRUE(std::equal(file.second.begin(), file.second.end(), whole.begin())) << "not a prefix";
  }
}

WriterPlan Plan(WriterWay way, std::vector<int> gaps, size_t renameAt = 0, size_t replaceBytes = 0) {
  WriterPlan plan;
  plan.way = way;
  plan.gapsMs = std::move(gaps);
  plan.renameAt = renameAt;
  plan.replaceBytes = replaceBytes;
  return plan;
}

const char kFinished[] = "the recording is finished (no writer has it open)";
const char kClosed[] = "the recording is finished (its writer closed it)";
const char kAnother[] = "the path now names another file, which this run did not play";

const WriterRow kRows[] = {
    {"KeepsOpenPausing", Plan(WRITER_KEEPS_OPEN, {50, 1500, 50, 3000, 50}), HOST_AS_OWNER, false, kFinished},
    {"ReopensEvery100Ms", Plan(WRITER_REOPENS, Gaps(10, 100)), HOST_AS_OWNER, false, kFinished},
    {"ReopensEvery200Ms", Plan(WRITER_REOPENS, Gaps(10, 200)), HOST_AS_OWNER, false, kFinished},
    {"ReopensEvery500Ms", Plan(WRITER_REOPENS, Gaps(6, 500)), HOST_AS_OWNER, false, kFinished},
    // The longest gaps, compressed with the grace: 2 s of a 5 s grace.
    {"ReopensEvery700Ms", Plan(WRITER_REOPENS, Gaps(4, 700)), HOST_AS_OWNER, false, kFinished},
    {"ReopensAtRandomGaps", Plan(WRITER_REOPENS, RandomGaps(8, 700)), HOST_AS_OWNER, false, kFinished},
    {"RenamesANewFileOverIt", Plan(WRITER_RENAMES_OVER, Gaps(8, 200), 2000000), HOST_AS_OWNER, true, kAnother},
    {"ReplacedByAShorterFileBeforeTheWindow", Plan(WRITER_REPLACES_EARLY, Gaps(6, 200), 240000, 180000),
     HOST_AS_OWNER, true, kFinished},
    // No lease: the file's events tell that a writer holds it.
    {"NoLeaseKeepsOpenPausing", Plan(WRITER_KEEPS_OPEN, {50, 2500, 50}), HOST_NO_LEASE, false, kClosed},
    {"NoLeaseReopensEvery500Ms", Plan(WRITER_REOPENS, Gaps(6, 500)), HOST_NO_LEASE, false, kClosed},
    {"NoLeaseRenamesANewFileOverIt", Plan(WRITER_RENAMES_OVER, Gaps(8, 200), 2000000), HOST_NO_LEASE, true, kAnother},
    {"AnotherUserKeepsOpenPausing", Plan(WRITER_KEEPS_OPEN, {50, 2500, 50}), HOST_AS_OTHER, false, kClosed},
    // The same on a tmpfs, where recorders often write.
    {"TmpfsReopensEvery500Ms", Plan(WRITER_REOPENS, Gaps(6, 500)), HOST_AS_OWNER, false, kFinished, true},
    {"TmpfsNoLeaseKeepsOpenPausing", Plan(WRITER_KEEPS_OPEN, {50, 2500, 50}), HOST_NO_LEASE, false, kClosed, true},
};

INSTANTIATE_TEST_SUITE_P(Writers, WriterPatterns, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<WriterRow>& info) { return info.param.name; });

}  // namespace
}  // namespace host_test
