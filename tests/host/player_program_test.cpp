// Picture and sound together into a player: demux -o - writes one program
// stream of the video, the selected audio (and the subtitles when chosen)
// to standard output, also while the recording grows. The filter itself
// reads it back to the same streams and times; ffprobe finds the streams
// with the PTS of the index files; ffmpeg decodes it, and the streams a
// seek wrote, without an error. (The ffmpeg checks skip where it is not
// installed; CI installs it.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "program_support.h"

namespace host_test {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// As a user runs it: `qor-timeshift ARGS | TOOL`, the tool reading the
// program stream from the pipe; the tool's output and status.
ProgramResult Piped(const std::vector<std::string>& args, const std::string& tool) {
  std::string command = Quoted(QOR_HOST_PROGRAM);
  for (const std::string& a : args) command += " " + Quoted(a);
  command += " 2>/dev/null | " + tool;
  RunOptions options;
  options.program = "sh";
  return RunProgram({"-c", command}, options);
}

const char kDecode[] = "ffmpeg -nostdin -v error -i - -map 0 -f null -";

// What ffmpeg says at error level while it decodes every stream, but for
// the null muxer's complaint about audio packets that share a time stamp,
// which the bundled sample's own AC-3 track gives it as well.
std::vector<std::string> ErrorLines(const ProgramResult& run) {
  std::vector<std::string> errors;
  if (run.status != 0) errors.push_back("ffmpeg status " + std::to_string(run.status));
  for (const std::string& line : Lines(run.err)) {
    if (!Contains(line, "non monotonically increasing dts to muxer")) errors.push_back(line);
  }
  return errors;
}

// The same for a program stream in a file, read through a pipe as a player
// reads it. (Reading a file itself, ffmpeg also looks for time stamps near
// its end, starting in the middle of a packet; a chance start code in the
// AC-3 data there, which the bundled sample's own file has too, then makes
// it add an MPEG audio stream that has no data.)
std::vector<std::string> PipedDecodeErrors(const std::string& path) {
  RunOptions options;
  options.program = "sh";
  return ErrorLines(RunProgram({"-c", "cat " + Quoted(path) + " | " + kDecode}, options));
}

// The same for an elementary stream in a file.
std::vector<std::string> DecodeErrors(const std::string& path) {
  RunOptions options;
  options.program = "ffmpeg";
  return ErrorLines(RunProgram({"-nostdin", "-v", "error", "-i", path, "-map", "0", "-f", "null", "-"}, options));
}

// The PTS, in 90 kHz ticks, that the program stream gives a sample of an
// index file: its time plus the 1 s the stream adds, rounded away from 0.
std::set<long long> IndexPts(const std::string& tsv) {
  std::string header;
  std::set<long long> pts;
  for (const IndexRow& row : ReadIndex(tsv, &header)) {
    if (row.start == "-") continue;
    const long long t = std::stoll(row.start);
    const long long ticks = t >= 0 ? (t * 9 + 999) / 1000 : -((-t * 9 + 999) / 1000);
    pts.insert(ticks + 90000);
  }
  return pts;
}

TEST(PlayerProgram, AGrowingRecordingPlaysAsOneProgramStream) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  CGrowingFile growing(sample, 300000);
  const ProgramResult run = RunProgram({"demux", growing.Path(), "-o", "-", "--idle-exit", "1"}, dir.File("play.mpg"));
  growing.Join();
  ASSERT_EQ(run.status, 0) << run.err;
  // The summary goes to standard error; the video and the selected audio went out.
  EXPECT_TRUE(Contains(run.err, "the recording is finished")) << run.err;
  EXPECT_TRUE(Contains(run.err, "pin 0 Video: 1391 samples")) << run.err;
  EXPECT_TRUE(Contains(run.err, "pin 1 AC3: 477 samples")) << run.err;
  EXPECT_FALSE(Contains(run.err, "pin 2 Audio")) << run.err;
  const std::vector<uint8_t> stream = ReadWholeFile(dir.File("play.mpg"));
  ASSERT_GT(stream.size(), 3000000u);
  // A program stream: a pack header first, the end code last.
  EXPECT_TRUE(stream[0] == 0 && stream[1] == 0 && stream[2] == 1 && stream[3] == 0xBA);
  EXPECT_TRUE(std::equal(stream.end() - 4, stream.end(), std::vector<uint8_t>{0, 0, 1, 0xB9}.begin()));

  // The filter reads it back: the same streams, byte for byte, with the
  // same times (its time 0 is the first PTS, that of the first picture).
  const ProgramResult back =
      RunProgram({"demux", dir.File("play.mpg"), "-o", dir.File("back"), "--idle-exit", "0"});
  ASSERT_EQ(back.status, 0) << back.err;
  const auto reference = ReadReference();
  const std::pair<const char*, const char*> streams[] = {{"-Video.m2v", "0xE0"}, {"-AC3.ac3", "0xBD/0x80"}};
  for (const auto& s : streams) {
    const std::vector<uint8_t> bytes = ReadWholeFile(FindOutput(dir.File("back"), s.first));
    EXPECT_EQ(bytes.size(), reference.at(s.second).size) << s.first;
    EXPECT_EQ(Fnv1a64(bytes), reference.at(s.second).fnv) << s.first;
  }
  // The same samples with the same times, counted from whichever packet
  // came first (the pins' threads decide which): one offset for all, of
  // less than a frame.
  ASSERT_EQ(RunProgram({"demux", SamplePath("sample.vob"), "-o", dir.File("direct"), "--idle-exit", "0"}).status, 0);
  bool bHaveOffset = false;
  long long offset = 0;
  for (const char* tsv : {"-Video.tsv", "-AC3.tsv"}) {
    SCOPED_TRACE(tsv);
    std::string header;
    const std::vector<IndexRow> got = ReadIndex(FindOutput(dir.File("back"), tsv), &header);
    const std::vector<IndexRow> want = ReadIndex(FindOutput(dir.File("direct"), tsv), &header);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].length, want[i].length) << i;
      ASSERT_EQ(got[i].start == "-", want[i].start == "-") << i;
      if (got[i].start == "-") continue;
      const long long d = std::stoll(got[i].start) - std::stoll(want[i].start);
      if (!bHaveOffset) offset = d;
      bHaveOffset = true;
      // The times were rounded twice, through 90 kHz ticks and back.
      ASSERT_LE(std::llabs(d - offset), 1) << i;
    }
  }
  EXPECT_LT(std::llabs(offset), 400000);
}

// Which pins go into the stream: the video and one audio, the one a
// sub-stream option chose; --pin names others.
TEST(PlayerProgram, ThePinsAPlayerWants) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> pins;  // the summary's pin lines, in order
  };
  const std::string recording = std::string(QOR_SOURCE_DIR) + "/tests/data/recording/recording.vob";
  const Case cases[] = {
      {{}, {"pin 0 Video", "pin 1 AC3"}},
      {{"--lpcm", "0xA0"}, {"pin 0 Video", "pin 3 LPCM"}},
      {{"--pin", "Audio", "--pin", "LPCM"}, {"pin 2 Audio", "pin 3 LPCM"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"demux", recording, "-o", "-", "--idle-exit", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CTempDir dir;
    const ProgramResult run = RunProgram(args, dir.File("play.mpg"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> pins;
    for (const std::string& line : Lines(run.err)) {
      if (line.rfind("pin ", 0) == 0) pins.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_EQ(pins, c.pins) << run.err;
  }
}

TEST(PlayerProgram, FfprobeFindsTheStreamsWithTheIndexTimes) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed (apt-get install ffmpeg)";
  CTempDir dir;
  ASSERT_EQ(RunProgram({"demux", SamplePath("sample.vob"), "-o", dir.File("files"), "--idle-exit", "0"}).status, 0);
  const std::vector<std::string> play = {"demux", SamplePath("sample.vob"), "-o", "-", "--sub", "0x20"};
  const ProgramResult streams = Piped(play, "ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 -");
  ASSERT_EQ(streams.status, 0) << streams.err;
  // In the order their first packets come, which the pins' threads decide.
  std::set<std::string> found;
  for (const std::string& line : Lines(streams.out)) {
    if (!line.empty()) found.insert(line.substr(0, line.rfind(',') == line.size() - 1 ? line.size() - 1 : line.size()));
  }
  EXPECT_EQ(found, (std::set<std::string>{"mpeg2video,0x1e0", "ac3,0x80", "dvd_subtitle,0x20"})) << streams.out;
  // Every sample's time is a PTS of its stream (ffprobe lists frames, which
  // include the few pictures whose packets carried none).
  const std::pair<const char*, const char*> kinds[] = {
      {"0x1e0", "-Video.tsv"}, {"0x80", "-AC3.tsv"}, {"0x20", "-Subpicture.tsv"}};
  const ProgramResult packets =
      Piped(play, "ffprobe -v error -show_entries stream=index,id:packet=stream_index,pts -of csv -");
  ASSERT_EQ(packets.status, 0) << packets.err;
  std::map<std::string, std::string> indexOfId;
  std::map<std::string, std::set<long long>> probed;
  for (const std::string& line : Lines(packets.out)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (f.size() >= 3 && f[0] == "stream") indexOfId[f[2]] = f[1];
    if (f.size() >= 3 && f[0] == "packet" && f[2] != "N/A") probed[f[1]].insert(std::stoll(f[2]));
  }
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.second);
    ASSERT_TRUE(indexOfId.count(k.first)) << packets.out.substr(0, 2000);
    const std::set<long long>& pts = probed[indexOfId[k.first]];
    const std::set<long long> indexed = IndexPts(FindOutput(dir.File("files"), k.second));
    ASSERT_FALSE(indexed.empty());
    for (long long t : indexed) EXPECT_TRUE(pts.count(t)) << "no packet with PTS " << t;
  }
}

TEST(PlayerProgram, FfmpegDecodesTheStreamAndWhatASeekWrote) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg)";
  EXPECT_EQ(ErrorLines(Piped({"demux", SamplePath("sample.vob"), "-o", "-"}, kDecode)), std::vector<std::string>{});
  CTempDir dir;
  const ProgramResult muxed =
      RunProgram({"demux", SamplePath("sample.vob"), "-o", "-", "--seek", "7.3"}, dir.File("seek.mpg"));
  ASSERT_EQ(muxed.status, 0) << muxed.err;
  EXPECT_EQ(PipedDecodeErrors(dir.File("seek.mpg")), std::vector<std::string>{});
  // Each elementary stream after a seek decodes from its first byte.
  const ProgramResult files = RunProgram({"demux", SamplePath("sample.vob"), "-o", dir.File("seek"), "--seek", "7.3"});
  ASSERT_EQ(files.status, 0) << files.err;
  EXPECT_EQ(DecodeErrors(FindOutput(dir.File("seek"), "-Video.m2v")), std::vector<std::string>{});
  for (const char* suffix : {"-AC3.ac3", "-Audio.mpa"}) {
    EXPECT_EQ(DecodeErrors(FindOutput(dir.File("seek"), suffix)), std::vector<std::string>{}) << suffix;
  }
  // The AC-3 stream starts with a frame, and frame follows frame (1536
  // bytes each for the 5.1 track's 384 kbit/s at 48 kHz).
  const std::vector<uint8_t> ac3 = ReadWholeFile(FindOutput(dir.File("seek"), "-AC3.ac3"));
  ASSERT_GT(ac3.size(), 3 * 1536u);
  for (size_t at = 0; at + 2 <= ac3.size(); at += 1536) {
    ASSERT_TRUE(ac3[at] == 0x0B && ac3[at + 1] == 0x77) << "no frame at " << at;
  }
}

}  // namespace
}  // namespace host_test
