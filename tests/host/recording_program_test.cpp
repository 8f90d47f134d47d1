// Recordings that are still being written: a demux of a file a writer is
// appending to gives the same streams as the finished file, also when the
// writer pauses for seconds or the recorder moves the name away, writes
// another file over it and deletes the file meanwhile; a seek while it is
// written plays on as the finished file does; a finished recording ends at
// once; a signal interrupts a run with the status a shell reports for it,
// and stops a followed recording cleanly with every file complete.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <cstdlib>
#include <thread>
#include <vector>

#include "program_support.h"
#include "tests/support/ps_builder.h"
#include "tests/support/temp_file.h"

namespace host_test {
namespace {

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The sample's streams, by the files demux writes for them (subpictures as
// raw units, --raw).
const std::pair<const char*, const char*> kStreams[] = {
    {"00-Video.m2v", "0xE0"}, {"01-AC3.ac3", "0xBD/0x80"}, {"02-Audio.mpa", "0xC2"}, {"03-Subpicture.sub", "0xBD/0x20"}};

void ExpectReferenceStreams(const std::string& dir) {
  const auto reference = ReadReference();
  for (const auto& s : kStreams) {
    const std::vector<uint8_t> bytes = ReadWholeFile(dir + "/" + s.first);
    EXPECT_EQ(bytes.size(), reference.at(s.second).size) << s.first;
    EXPECT_EQ(Fnv1a64(bytes), reference.at(s.second).fnv) << s.first;
  }
}

TEST(RecordingProgram, AFileStillBeingWrittenGivesTheFinishedFilesStreams) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  // The writer starts with less than the probe window: the program waits
  // for the window before it connects.
  CGrowingFile growing(sample, 100000);
  // Idle long enough to outlast any pause of a loaded machine's writer.
  const ProgramResult run = RunProgram({"demux", growing.Path(), "-o", dir.File("out"), "--idle-exit", "0.5", "--raw"});
  growing.Join();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "the recording is finished (no writer has it open)")) << run.out;
  ExpectReferenceStreams(dir.File("out"));
}

// The source reads the file it opened: the recorder may move the name away,
// write another file over it and delete the file while it writes on, and
// the program follows the same recording to its end.
TEST(RecordingProgram, TheRecorderMayMoveReplaceAndDeleteTheNameWhileItPlays) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  size_t at = 300000;
  qor_test::CTempFile recording(std::vector<uint8_t>(sample.begin(), sample.begin() + static_cast<long>(at)));
  const std::string rec = recording.Path();
  const std::string moved = rec + ".moved";
  const std::string other = rec + ".other";
  CRunningProgram program({"demux", rec, "-o", dir.File("out"), "--idle-exit", "0.5", "--raw"});
  ASSERT_TRUE(program.Started());
  // The sinks' files appear once the source has the recording open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FileSize(dir.File("out/00-Video.m2v")) < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(FileSize(dir.File("out/00-Video.m2v")), 0);
  for (int i = 0; at < sample.size(); ++i) {
    if (i == 5) {
      ASSERT_EQ(0, rename(rec.c_str(), moved.c_str()));
    }
    if (i == 15) {
      ASSERT_TRUE(WriteFile(other, std::vector<uint8_t>(sample.begin(), sample.begin() + 1000)));
      ASSERT_EQ(0, rename(other.c_str(), rec.c_str()));
    }
    if (i == 25) {
      ASSERT_EQ(0, unlink(moved.c_str()));
    }
    const size_t next = std::min(sample.size(), at + 50001);
    recording.Append(sample.data() + at, next - at);
    at = next;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  recording.Close();
  const ProgramResult run = program.Wait();
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "the recording is finished (no writer has it open), read to byte 4915200 of 4915200; "
                                "the path now names another file, which this run did not play"))
      << run.out;
  ExpectReferenceStreams(dir.File("out"));
}

// A seek while the file is written lands shortly before the target (the
// search stops 0.5 to 0.75 s before it, or once its interval is narrower
// than 128 KiB; the video then starts at the next sequence header), and from
// there the video is the finished file's to its end.
TEST(RecordingProgram, ASeekWhileTheFileIsWrittenPlaysOnAsTheFinishedFile) {
  CTempDir dir;
  const ProgramResult full =
      RunProgram({"demux", SamplePath("sample.vob"), "-o", dir.File("full"), "--pin", "Video", "--idle-exit", "0"});
  ASSERT_EQ(full.status, 0) << full.err;
  const std::vector<uint8_t> finished = ReadWholeFile(dir.File("full/00-Video.m2v"));
  ASSERT_FALSE(finished.empty());

  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  // About 12 of the 20 seconds are there; the rest follows over a second or so.
  CGrowingFile growing(sample, 3000000);
  const ProgramResult run = RunProgram(
      {"demux", growing.Path(), "-o", dir.File("out"), "--pin", "Video", "--seek", "10", "--idle-exit", "0.5"});
  growing.Join();
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> after = ReadWholeFile(dir.File("out/00-Video.m2v"));
  ASSERT_FALSE(after.empty());
  ASSERT_LT(after.size(), finished.size());
  EXPECT_TRUE(std::equal(after.begin(), after.end(), finished.end() - static_cast<long>(after.size())))
      << "the video after the seek is not the end of the finished file's";
  // "pin 0 Video: N samples, B bytes, first T s, ..."
  const size_t first = run.out.find("first ");
  ASSERT_NE(first, std::string::npos) << run.out;
  const double seconds = std::atof(run.out.c_str() + first + 6);
  EXPECT_GE(seconds, -1.5) << run.out;
  EXPECT_LE(seconds, 0) << run.out;
}

// The index file was closed whole: a row per sample, ending in a newline.
void ExpectIndexClosed(const std::string& path) {
  const std::vector<uint8_t> index = ReadWholeFile(path);
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(index.back(), '\n');
}

// Waits until `path` has grown past `bytes` (the program has got going).
bool WaitForFile(const std::string& path, long long bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FileSize(path) <= bytes && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return FileSize(path) > bytes;
}

// A recording whose writer pauses after 1 MB, holding the file open, until
// told to go on, and demux playing it into DIR/out.
struct CPausedRun {
  CTempDir dir;
  std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  CGrowingFile growing{sample, 300000, 1000000, 600000};
  CRunningProgram program{{"demux", growing.Path(), "-o", dir.File("out"), "--raw", "--idle-exit", "1"}};
  // The program has got going: samples are on disk.
  bool Going() { return program.Started() && WaitForFile(dir.File("out/00-Video.tsv"), 1000); }
};

// A recorder that stops writing for five seconds (a disk flush, a lost
// signal) keeps its file open: the run goes on, and ends once it closes it.
TEST(RecordingProgram, AWriterThatPausesDoesNotEndTheRun) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  CGrowingFile growing(sample, 300000, 2000000, 5000);
  const ProgramResult run = RunProgram({"demux", growing.Path(), "-o", dir.File("out"), "--raw", "--idle-exit", "1"});
  growing.Join();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "the recording is finished (no writer has it open)")) << run.out;
  ExpectReferenceStreams(dir.File("out"));
}

// A radio recording at 128 kb/s (layer II, five 384-byte frames to a
// packet, 120 ms) whose second programme, stream 0xC1, begins only at 9 s:
// still inside the probe's first 256 KiB, which take 16 s to come.
// *pFourSeconds: the bytes of its first 4 s.
std::vector<uint8_t> RadioWithALateSecondStream(size_t* pFourSeconds) {
  qor_test::Bytes bytes;
  qor_test::Bytes payload;
  for (int k = 0; k < 5; ++k) qor_test::Append(&payload, qor_test::MpegAudioFrame(0xFF, 0xFD, 0x84, 0x04, 384));
  for (int i = 0; i < 100; ++i) {
    const uint64_t pts = 90000 + static_cast<uint64_t>(i) * 10800;
    if (i == 34) *pFourSeconds = bytes.size();
    qor_test::Append(&bytes, qor_test::PackHeader(pts));
    if (i == 0) qor_test::Append(&bytes, qor_test::SystemHeader({0xC0, 0xC1}));
    qor_test::Append(&bytes, qor_test::PesPacket(0xC0, payload, pts));
    if (pts >= 90000 + 9 * 90000) qor_test::Append(&bytes, qor_test::PesPacket(0xC1, payload, pts));
  }
  qor_test::Append(&bytes, qor_test::ProgramEnd());
  return bytes;
}

// The files of a demux folder and their bytes.
std::map<std::string, std::vector<uint8_t>> FolderContents(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') files[e->d_name] = ReadWholeFile(dir + "/" + e->d_name);
    }
    closedir(d);
  }
  return files;
}

// A slow recording is not connected before the probe window is there (or
// the writer is done): a stream that first shows at 9 s, while the writer
// pauses at about 6.5 s (its first piece after 4 s), gets its pin while the
// file is written as it does in the finished file, and the two runs write
// the same files.
TEST(RecordingProgram, ASlowRecordingsLateStreamGetsItsPinWhileWritten) {
  size_t fourSeconds = 0;
  const std::vector<uint8_t> radio = RadioWithALateSecondStream(&fourSeconds);
  CTempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("finished.vob"), radio));
  const ProgramResult finished = RunProgram({"demux", dir.File("finished.vob"), "-o", dir.File("finished")});
  ASSERT_EQ(finished.status, 0) << finished.err;
  const auto reference = FolderContents(dir.File("finished"));
  ASSERT_EQ(reference.size(), 4u) << finished.out;  // two pins, each with its .tsv: 0xC1 lies in the window

  CGrowingFile growing(radio, fourSeconds, fourSeconds, 2000);
  const ProgramResult live = RunProgram({"demux", growing.Path(), "-o", dir.File("live"), "--idle-exit", "1"});
  growing.Join();
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_EQ(FolderContents(dir.File("live")), reference) << live.out;
}

// Nobody writes the bundled sample: the run ends as soon as everything is
// played, without waiting for the file to rest.
TEST(RecordingProgram, AFinishedRecordingEndsAtOnce) {
  const ProgramResult run = RunProgram({"demux", SamplePath("sample.vob"), "--discard", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "\"end\": \"the recording is finished (no writer has it open)\"")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"path_names_another_file\": false")) << run.out;
  const size_t at = run.out.find("\"end_delay_ms\": ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const long delay = std::atol(run.out.c_str() + at + 16);
  EXPECT_GE(delay, 0);
  // Within 100 ms of the last byte reaching the filter (a loaded machine
  // under a sanitizer may take longer to deliver the last samples).
  if (!kSanitized) {
    EXPECT_LE(delay, 100) << run.out;
  }
}

// A signal during a run that would have ended by itself: the files are
// closed, the summary says it was interrupted, and the status is the one a
// shell reports for a program that signal ended.
TEST(RecordingProgram, ASignalInterruptsARunThatWouldEndByItself) {
  const std::pair<int, const char*> kSignals[] = {{SIGINT, "interrupted by SIGINT"}, {SIGTERM, "interrupted by SIGTERM"}};
  for (const auto& sig : kSignals) {
    SCOPED_TRACE(sig.second);
    CPausedRun paused;
    ASSERT_TRUE(paused.Going());
    paused.program.Signal(sig.first);
    const ProgramResult run = paused.program.Wait();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 128 + sig.first) << run.err;
    EXPECT_TRUE(Contains(run.out, sig.second)) << run.out;
    ExpectIndexClosed(paused.dir.File("out/00-Video.tsv"));
  }
}

// The recording is deleted while it is played (a recorder that tidies up):
// the open file goes on, the run ends when the writer is done, and the
// summary states the size of the file it played.
TEST(RecordingProgram, ARecordingDeletedWhilePlayedStillEnds) {
  CPausedRun paused;
  ASSERT_TRUE(paused.Going());
  ASSERT_EQ(unlink(paused.growing.Path().c_str()), 0);
  paused.growing.Resume();
  paused.growing.Join();
  const ProgramResult run = paused.program.Wait();
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "the recording is finished")) << run.out;
  EXPECT_TRUE(Contains(run.out, " of " + std::to_string(paused.sample.size()) + "\n")) << run.out;
  ExpectReferenceStreams(paused.dir.File("out"));
}

TEST(RecordingProgram, FollowStopsCleanlyOnSigterm) {
  CTempDir dir;
  const auto reference = ReadReference();
  CRunningProgram program({"demux", SamplePath("sample.vob"), "-o", dir.Path(), "--follow", "--raw"});
  ASSERT_TRUE(program.Started());
  // Following never ends by itself; once every pin's bytes are on disk the
  // signal ends it. (Each pin has a delivery thread of its own, so one
  // pin's file can be complete while another's is not.)
  auto complete = [&] {
    for (const auto& s : kStreams) {
      if (FileSize(dir.File(s.first)) != static_cast<long long>(reference.at(s.second).size)) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!complete() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(complete());
  program.Signal(SIGTERM);
  const ProgramResult run = program.Wait();
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "stopped by signal")) << run.out;
  EXPECT_TRUE(Contains(run.out, std::to_string(reference.at("0xE0").size) + " bytes")) << run.out;
  ExpectReferenceStreams(dir.Path());
  ExpectIndexClosed(dir.File("00-Video.tsv"));
}

TEST(RecordingProgram, SigtermWhileWaitingForTheProbeWindow) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  ASSERT_TRUE(WriteFile(dir.File("rec.vob"), std::vector<uint8_t>(sample.begin(), sample.begin() + 50000)));
  CRunningProgram program({"demux", dir.File("rec.vob"), "-o", dir.File("out"), "--follow", "--raw"});
  ASSERT_TRUE(program.Started());
  // The folder is made before the wait begins.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FileSize(dir.File("out")) < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  program.Signal(SIGTERM);
  const ProgramResult run = program.Wait();
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
}

// Whether the main thread of process `pid` blocks SIGINT and SIGTERM: the
// program has begun and takes the stop signals from now on. (One that
// comes before, while the program is still being loaded, meets the
// default action, which gives the same status a shell reports.)
bool StopSignalsBlocked(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 7, "SigBlk:") != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    const unsigned long long stop = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    return (mask & stop) == stop;
  }
  return false;
}

// A stop signal is never lost, however early it comes: at any moment from
// the program's first statement on (waiting for the probe window, loading
// the module, connecting, starting, running), each run ends with its status
// and the summary says a signal ended it.
TEST(RecordingProgram, NoStopSignalIsLostHoweverEarlyItComes) {
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  // A recorder that keeps its file open and pauses for a minute at 1 MB:
  // the default run cannot end by itself while the signals come.
  CGrowingFile growing(sample, 300000, 1000000, 120000);
  CTempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("begun.vob"), std::vector<uint8_t>(sample.begin(), sample.begin() + 50000)));
  const std::string fifo = dir.File("out.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // never read
  ASSERT_GE(reader, 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdoutPath;
    int signal;
    int status;
    const char* says;        // in the summary (standard output, or error for -o -)
    std::vector<int> delaysMs;
  };
  const std::vector<int> kEarly = {0, 1, 2, 3, 5, 8, 12, 18, 25, 35, 50, 70, 100};
  const Case cases[] = {
      {"EndsByItself", {"demux", growing.Path(), "-o", dir.File("a"), "--quiet"}, "", SIGINT, 130,
       "interrupted by SIGINT", kEarly},
      {"Followed", {"demux", SamplePath("sample.vob"), "--discard", "--follow", "--quiet"}, "", SIGINT, 0,
       "stopped by signal", kEarly},
      {"WaitingForTheProbeWindow", {"demux", dir.File("begun.vob"), "-o", dir.File("b"), "--follow", "--quiet"}, "",
       SIGTERM, 0, "stopped by signal while waiting for the first 256 KiB", kEarly},
      // Standard output never read: the stop ends the run after its grace.
      {"StandardOutputNotRead", {"demux", SamplePath("sample.vob"), "-o", "-", "--follow"}, fifo, SIGINT, 0, "",
       {0, 20, 100}},
  };
  for (const Case& c : cases) {
    for (int delayMs : c.delaysMs) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(delayMs) + " ms");
      CRunningProgram program(c.args, c.stdoutPath);
      ASSERT_TRUE(program.Started());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!StopSignalsBlocked(program.Pid()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      ASSERT_TRUE(StopSignalsBlocked(program.Pid()));
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      program.Signal(c.signal);
      const ProgramResult run = program.Wait(kSanitized ? 60000 : 20000);
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.status, c.status) << run.out << run.err;
      EXPECT_TRUE(Contains(run.out + run.err, c.says)) << run.out << run.err;
    }
  }
  close(reader);
  growing.Resume();
}

}  // namespace
}  // namespace host_test
