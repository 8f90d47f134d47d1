// qor-timeshift play: the host starts the player itself and feeds it what
// `demux FILE -o -` writes. Stand-in players (small shell scripts that keep
// what they read) show what a player gets and how the run ends when the
// recording ends, when the player quits, when a signal comes and when the
// player cannot be started.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "program_support.h"

namespace host_test {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A player: a script named `name` in `dir` that writes its arguments to
// NAME.args and what it reads to NAME.mpg. It names its tools by path, so
// that it runs with a PATH of `dir` alone.
void WriteStandInPlayer(const CTempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  std::ofstream script(path);
  script << "#!/bin/sh\n"
         << "echo \"$@\" > " << Quoted(path + ".args") << "\n"
         << "exec /bin/cat > " << Quoted(path + ".mpg") << "\n";
  script.close();
  chmod(path.c_str(), 0755);
}

// The video and AC-3 streams the filter reads back from a program stream.
std::map<std::string, std::vector<uint8_t>> StreamsOf(const CTempDir& dir, const std::string& mpg) {
  const std::string out = dir.File("back-" + std::to_string(std::hash<std::string>()(mpg)));
  const ProgramResult back = RunProgram({"demux", mpg, "-o", out, "--idle-exit", "0"});
  EXPECT_EQ(back.status, 0) << back.err;
  std::map<std::string, std::vector<uint8_t>> streams;
  for (const char* suffix : {"-Video.m2v", "-AC3.ac3"}) {
    const std::string file = FindOutput(out, suffix);
    if (!file.empty()) streams[suffix] = ReadWholeFile(file);
  }
  return streams;
}

// What the player gets is what demux writes for a player: the video and
// the first audio, byte for byte, from a finished recording and from one
// that is still being written.
TEST(PlayCommand, ThePlayerGetsWhatDemuxWritesForIt) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  ASSERT_EQ(RunProgram({"demux", SamplePath("sample.vob"), "-o", "-"}, dir.File("demux.mpg")).status, 0);
  const auto want = StreamsOf(dir, dir.File("demux.mpg"));
  ASSERT_EQ(want.size(), 2u);
  for (bool bGrowing : {false, true}) {
    SCOPED_TRACE(bGrowing ? "growing" : "finished");
    const std::string played = dir.File(bGrowing ? "growing.mpg" : "finished.mpg");
    std::unique_ptr<CGrowingFile> growing;
    if (bGrowing) growing.reset(new CGrowingFile(sample, 300000));
    const std::string recording = bGrowing ? growing->Path() : SamplePath("sample.vob");
    const ProgramResult run =
        RunProgram({"play", recording, "--idle-exit", "1", "--", "sh", "-c", "exec cat > " + Quoted(played)});
    if (growing) growing->Join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "the recording is finished")) << run.err;
    EXPECT_TRUE(Contains(run.err, "pin 0 Video: 1391 samples")) << run.err;
    EXPECT_TRUE(Contains(run.err, "pin 1 AC3: 477 samples")) << run.err;
    EXPECT_TRUE(StreamsOf(dir, played) == want);
  }
}

// The player named or found on PATH, and the arguments it is started with.
TEST(PlayCommand, ThePlayerItStarts) {
  struct Case {
    std::vector<std::string> onPath;  // stand-in players in the PATH folder
    std::vector<std::string> named;   // the command line's player part
    std::string started;              // the stand-in that ran
    std::string args;                 // the arguments it got
  };
  const Case cases[] = {
      {{"mpv"}, {}, "mpv", "-"},
      {{"ffplay", "mpv"}, {}, "ffplay", "-autoexit -"},
      {{"ffplay", "mpv"}, {"mpv"}, "mpv", "-"},
      {{"ffplay", "mpv"}, {"--", "mpv", "--fs", "-"}, "mpv", "--fs -"},
  };
  for (const Case& c : cases) {
    CTempDir dir;
    for (const std::string& name : c.onPath) WriteStandInPlayer(dir, name);
    std::vector<std::string> args = {"play", std::string(QOR_SOURCE_DIR) + "/tests/data/recording/recording.vob"};
    args.insert(args.end(), c.named.begin(), c.named.end());
    RunOptions options;
    options.env = {"PATH=" + dir.Path()};
    const ProgramResult run = RunProgram(args, options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir.File(c.started + ".args")), c.args + "\n");
    EXPECT_GT(ReadWholeFile(dir.File(c.started + ".mpg")).size(), 100000u);
    for (const std::string& name : c.onPath) {
      if (name != c.started) {
        EXPECT_FALSE(Exists(dir.File(name + ".args"))) << name;
      }
    }
  }
}

// A player that quits ends the run at once, also while the recording is
// still being written and its writer pauses: the user is done watching.
TEST(PlayCommand, APlayerThatQuitsEndsTheRun) {
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  CGrowingFile growing(sample, 300000, 2000000, 60000);
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult run = RunProgram({"play", growing.Path(), "--", "sh", "-c", "head -c 100000 > /dev/null"});
  const auto took = std::chrono::steady_clock::now() - started;
  growing.Resume();
  growing.Join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "the player closed its input")) << run.err;
  EXPECT_LT(took, std::chrono::seconds(kSanitized ? 30 : 10));
}

// A signal ends the run with its status even while the player has stopped
// reading, its pipe full and a write blocked on it: on a pin's delivery
// thread (the program stream), or on the host's own thread (one pin's bare
// stream, whose buffer the host flushes). The player is ended too.
TEST(PlayCommand, ASignalEndsARunWhoseWritesBlock) {
  for (const std::vector<std::string>& pins : {std::vector<std::string>{}, std::vector<std::string>{"--pin", "1"}}) {
    SCOPED_TRACE(pins.empty() ? "program stream" : "one pin");
    CTempDir dir;
    std::vector<std::string> args = {"play", SamplePath("sample.vob")};
    args.insert(args.end(), pins.begin(), pins.end());
    for (const char* word : {"--", "sh", "-c"}) args.push_back(word);
    args.push_back("echo $$ > " + Quoted(dir.File("player.pid")) + "; exec sleep 120");
    CRunningProgram program(args);
    ASSERT_TRUE(program.Started());
    // The host's standard output is the player's pipe: a write to it waits
    // for the player, which never reads.
    ASSERT_TRUE(WaitUntilBlockedWriting(program.Pid(), STDOUT_FILENO, 60000)) << "no write of the host ever blocked";
    std::string pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      pid = ReadText(dir.File("player.pid"));
      if (!pid.empty() && pid.back() == '\n') break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(!pid.empty() && pid.back() == '\n') << "the player never started";
    pid.pop_back();
    program.Signal(SIGTERM);
    const ProgramResult run = program.Wait(kSanitized ? 60000 : 20000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_TRUE(Contains(run.err, "interrupted by SIGTERM")) << run.err;
    EXPECT_NE(kill(std::stoi(pid), 0), 0) << "the player still runs";
  }
}

// Ctrl-C ends a played run: the host stops, and the player, sent SIGTERM,
// ends with a status of its own (mpv: 4), which a followed run, whose only
// end is a signal, does not take for a failure: status 0, as demux --follow
// gives. A run that would have ended by itself is interrupted: 130.
TEST(PlayCommand, CtrlCEndsAFollowedRunWithStatusZeroWhateverThePlayerSays) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"Followed", {"--follow"}, 0, "stopped by signal"},
      {"EndsByItself", {}, 130, "interrupted by SIGINT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
    // A recorder that holds its file open and pauses for a minute.
    CGrowingFile growing(sample, 300000, 1000000, 60000);
    std::vector<std::string> args = {"play", growing.Path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // A player that ends with status 4 when told to quit, as mpv does (the
    // reader in the background gets the pipe through a descriptor of its own).
    const std::string played = dir.File("played.mpg");
    for (const char* word : {"--", "sh", "-c"}) args.push_back(word);
    args.push_back("trap 'exit 4' TERM INT; exec 3<&0; cat <&3 > " + Quoted(played) + " & wait");
    CRunningProgram program(args);
    ASSERT_TRUE(program.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!growing.Pausing() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(growing.Pausing());
    while (ReadWholeFile(played).size() < 100000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(ReadWholeFile(played).size(), 100000u) << "the player got nothing";
    program.Signal(SIGINT);
    const ProgramResult run = program.Wait(kSanitized ? 60000 : 20000);
    growing.Resume();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  }
}

// demux -o - into a pipe whose reader stopped reading (a paused player the
// user started himself): a signal still ends the run, two seconds on, with
// a line that says what was lost; status 143, or 0 where a signal is how a
// followed run stops.
TEST(DemuxToStandardOutput, ASignalEndsARunWhoseReaderStoppedReading) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int status;
  };
  const Case cases[] = {
      {"OnePin", {"--pin", "Video"}, 143},
      {"ProgramStreamFollowed", {"--follow"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const std::string fifo = dir.File("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader: this end, never read.
    const int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::string> args = {"demux", SamplePath("sample.vob"), "-o", "-"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CRunningProgram program(args, fifo);
    ASSERT_TRUE(program.Started());
    // A write that waits for the reader, however full the pipe (a blocked
    // write of up to a page is all or nothing, so it may wait with the pipe
    // short of its capacity).
    ASSERT_TRUE(WaitUntilBlockedWriting(program.Pid(), STDOUT_FILENO, 60000)) << "no write ever blocked";
    program.Signal(SIGTERM);
    const ProgramResult run = program.Wait(kSanitized ? 60000 : 20000);
    close(reader);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, "standard output is not being read; the run ends without what its reader has not "
                                  "taken"))
        << run.err;
  }
}

// What goes wrong is said in words, with status 1; a recording that cannot
// be opened is said before any player starts.
TEST(PlayCommand, FailuresInWords) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "play"
    std::string path;               // PATH for the run; empty: as it is
    std::string says;
  };
  CTempDir dir;
  const std::string recording = std::string(QOR_SOURCE_DIR) + "/tests/data/recording/recording.vob";
  const std::string marker = dir.File("player-ran");
  const Case cases[] = {
      {"NoSuchPlayer", {recording, "no-such-player-here"}, "", "cannot start the player no-such-player-here: No such file"},
      {"PlayerFails", {recording, "--", "sh", "-c", "cat > /dev/null; exit 3"}, "", "the player sh ended with status 3"},
      {"NoPlayerOnPath", {recording}, dir.Path(), "no player found: neither ffplay nor mpv is on PATH"},
      {"NoRecording", {dir.File("missing.vob"), "--", "sh", "-c", "touch " + Quoted(marker)}, "", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"play"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    if (!c.path.empty()) options.env = {"PATH=" + c.path};
    const ProgramResult run = RunProgram(args, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  }
  EXPECT_FALSE(Exists(marker));
}

}  // namespace
}  // namespace host_test
