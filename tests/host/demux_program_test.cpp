// qor-timeshift demux on the bundled sample, run as a user runs it: every
// pin's file equals, byte for byte, what a separate demuxer extracted
// (reference.txt), with the default sub-streams and with the others
// chosen; the index files agree with the streams; one pin goes to standard
// output; PES packets where asked; a seek starts the streams at the
// target; a truncated file plays what it holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "program_support.h"
#include "tests/support/ps_builder.h"

namespace host_test {
namespace {

// What one pin's stream must be.
struct Expected {
  const char* suffix;     // the stream file's name ends so
  const char* reference;  // its reference.txt id
};

struct DemuxCase {
  const char* name;
  std::vector<std::string> options;  // besides FILE and -o DIR
  std::vector<Expected> streams;
};

const DemuxCase kDemuxCases[] = {
    // Subpictures as raw units (--raw), as the reference has them.
    {"Defaults",
     {"--idle-exit", "0", "--raw"},
     {{"-Video.m2v", "0xE0"}, {"-AC3.ac3", "0xBD/0x80"}, {"-Audio.mpa", "0xC2"}, {"-Subpicture.sub", "0xBD/0x20"}}},
    {"SecondLanguage",
     {"--idle-exit", "0", "--ac3", "0x81", "--sub", "0x21", "--raw"},
     {{"-Video.m2v", "0xE0"}, {"-AC3.ac3", "0xBD/0x81"}, {"-Audio.mpa", "0xC2"}, {"-Subpicture.sub", "0xBD/0x21"}}},
    // The German subtitles start only after the probe window: the IFO makes
    // the filter offer their pin anyway, and --sub picks them.
    {"OnePinWithTheIfo",
     {"--idle-exit", "0", "--ifo", SamplePath("sample.ifo"), "--pin", "Subpicture", "--sub", "0x21", "--raw"},
     {{"-Subpicture.sub", "0xBD/0x21"}}},
};

class DemuxSample : public ::testing::TestWithParam<DemuxCase> {};

TEST_P(DemuxSample, EveryStreamMatchesTheReference) {
  const auto reference = ReadReference();
  ASSERT_EQ(reference.size(), 6u);
  CTempDir out;
  std::vector<std::string> args = {"demux", SamplePath("sample.vob"), "-o", out.Path()};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const ProgramResult run = RunProgram(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "caught up with the end of the file")) << run.out;
  for (const Expected& e : GetParam().streams) {
    SCOPED_TRACE(e.suffix);
    const std::string path = FindOutput(out.Path(), e.suffix);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> stream = ReadWholeFile(path);
    EXPECT_EQ(stream.size(), reference.at(e.reference).size);
    EXPECT_EQ(Fnv1a64(stream), reference.at(e.reference).fnv);

    // The index: one row per sample, whose lengths add up to the stream.
    std::string header;
    const std::vector<IndexRow> rows = ReadIndex(path.substr(0, path.rfind('.')) + ".tsv", &header);
    EXPECT_EQ(header, "start\tstop\tlength\tsync");
    long total = 0;
    for (const IndexRow& row : rows) total += row.length;
    EXPECT_EQ(static_cast<uint64_t>(total), stream.size());
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.front().start, "-");  // a stream starts at a time stamp
    // The summary names the same count of samples.
    EXPECT_TRUE(Contains(run.out, std::to_string(rows.size()) + " samples, " + std::to_string(stream.size()) + " bytes"))
        << run.out;
  }
  // Nothing else was written.
  EXPECT_TRUE(FindOutput(out.Path(), ".bin").empty());
}

INSTANTIATE_TEST_SUITE_P(Sample, DemuxSample, ::testing::ValuesIn(kDemuxCases),
                         [](const ::testing::TestParamInfo<DemuxCase>& info) { return info.param.name; });

// A recording that ends inside one of the reader's buffers, finished
// before the run starts: every stream in full, as a separate demuxer
// extracted it (tests/data/recording/make_recording.sh prints these).
TEST(DemuxProgram, AFinishedRecordingToItsLastByte) {
  CTempDir out;
  const ProgramResult run =
      RunProgram({"demux", SamplePath("../../tests/data/recording/recording.vob"), "-o", out.Path(), "--idle-exit", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  const struct {
    const char* suffix;
    size_t size;
    uint64_t fnv;
  } streams[] = {
      {"-Video.m2v", 107633, 0x851a1a87c89ac4aeull},
      {"-AC3.ac3", 19200, 0x422df846da941779ull},
      {"-Audio.mpa", 13056, 0xcd6d21339cfa9b84ull},
  };
  for (const auto& e : streams) {
    SCOPED_TRACE(e.suffix);
    const std::vector<uint8_t> stream = ReadWholeFile(FindOutput(out.Path(), e.suffix));
    EXPECT_EQ(e.size, stream.size());
    EXPECT_EQ(e.fnv, Fnv1a64(stream));
  }
}

TEST(DemuxProgram, OnePinToStandardOutput) {
  CTempDir out;
  const std::string stdoutPath = out.File("video.m2v");
  const ProgramResult run =
      RunProgram({"demux", SamplePath("sample.vob"), "-o", "-", "--pin", "Video", "--idle-exit", "0"}, stdoutPath);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> stream = ReadWholeFile(stdoutPath);
  EXPECT_EQ(Fnv1a64(stream), ReadReference().at("0xE0").fnv);
  // The summary goes to standard error, out of the stream's way.
  EXPECT_TRUE(Contains(run.err, "pin 0 Video: ")) << run.err;
}

TEST(DemuxProgram, PesPacketsWhereOffered) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", SamplePath("sample.vob"), "-o", out.Path(), "--pes", "--idle-exit", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Video and MPEG audio offer no PES type and stay elementary.
  EXPECT_EQ(Fnv1a64(ReadWholeFile(FindOutput(out.Path(), "-Video.m2v"))), ReadReference().at("0xE0").fnv);
  for (const char* suffix : {"-AC3.pes", "-Subpicture.pes"}) {
    SCOPED_TRACE(suffix);
    const std::vector<uint8_t> pes = ReadWholeFile(FindOutput(out.Path(), suffix));
    // Whole private-stream-1 packets, one after another: each starts with
    // 00 00 01 BD and its length field says where the next one starts.
    size_t at = 0, packets = 0;
    while (at + 6 <= pes.size()) {
      ASSERT_TRUE(pes[at] == 0 && pes[at + 1] == 0 && pes[at + 2] == 1 && pes[at + 3] == 0xBD) << "at " << at;
      at += 6 + ((pes[at + 4] << 8) | pes[at + 5]);
      ++packets;
    }
    EXPECT_EQ(at, pes.size());
    EXPECT_GT(packets, 0u);
  }
}

TEST(DemuxProgram, SeekStartsTheStreamsAtTheTarget) {
  CTempDir full, seeked;
  ASSERT_EQ(RunProgram({"demux", SamplePath("sample.vob"), "-o", full.Path(), "--idle-exit", "0"}).status, 0);
  const ProgramResult run =
      RunProgram({"demux", SamplePath("sample.vob"), "-o", seeked.Path(), "--seek", "10", "--idle-exit", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "seek to 10.000 s took")) << run.out;
  const std::vector<uint8_t> whole = ReadWholeFile(FindOutput(full.Path(), "-Video.m2v"));
  const std::vector<uint8_t> tail = ReadWholeFile(FindOutput(seeked.Path(), "-Video.m2v"));
  // The video from the found position on: the end of the whole stream, a
  // little over half of it for a seek to 10 s of 20.
  ASSERT_GT(tail.size(), whole.size() / 3);
  ASSERT_LT(tail.size(), 2 * whole.size() / 3);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size())));
  // It starts at a sequence header, so that it decodes from its first byte.
  ASSERT_GE(tail.size(), 4u);
  EXPECT_TRUE(tail[0] == 0 && tail[1] == 0 && tail[2] == 1 && tail[3] == 0xB3);
  // Its times count from the target: the filter lands 0.5 to 0.75 s early,
  // and the next sequence header follows within a group of pictures (12
  // frames, 0.48 s).
  std::string header;
  const std::vector<IndexRow> rows = ReadIndex(FindOutput(seeked.Path(), "-Video.tsv"), &header);
  ASSERT_FALSE(rows.empty());
  const double first = std::atof(rows.front().start.c_str()) / 1e7;
  EXPECT_GE(first, -0.8);
  EXPECT_LE(first, 0.0);
  // The summary says where it landed: at that first picture.
  char landed[64];
  std::snprintf(landed, sizeof(landed), "landed at %.3f s", 10 + first);
  EXPECT_TRUE(Contains(run.out, landed)) << run.out;
}

// Without the video pin the filter still has one, whose first sequence
// header decides whether a seek lands at once or reads from byte 0 first:
// the seek waits for what the filter says, and the AC-3 written is the end
// of the whole stream, from a little before the target, with nothing of
// the start before it.
TEST(DemuxProgram, ASeekWithoutTheVideoPinStartsTheOthersAtTheTargetToo) {
  CTempDir full, seeked;
  ASSERT_EQ(RunProgram({"demux", SamplePath("sample.vob"), "-o", full.Path(), "--pin", "AC3", "--idle-exit", "0"}).status, 0);
  const ProgramResult run = RunProgram(
      {"demux", SamplePath("sample.vob"), "-o", seeked.Path(), "--pin", "AC3", "--seek", "10", "--idle-exit", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> whole = ReadWholeFile(FindOutput(full.Path(), "-AC3.ac3"));
  const std::vector<uint8_t> tail = ReadWholeFile(FindOutput(seeked.Path(), "-AC3.ac3"));
  ASSERT_GT(tail.size(), whole.size() / 3);
  ASSERT_LT(tail.size(), 2 * whole.size() / 3);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size())));
  const size_t at = run.out.find("pin 1 AC3: ");
  ASSERT_NE(std::string::npos, at) << run.out;
  const size_t first = run.out.find(", first ", at);
  ASSERT_NE(std::string::npos, first) << run.out;
  const double seconds = std::atof(run.out.c_str() + first + 8);
  EXPECT_GE(seconds, -2.0) << run.out;
  EXPECT_LE(seconds, 0.0) << run.out;
}

// The sample's data ends at 19.963 s: a seek to 38 s lands at the live edge,
// where a growing file would go on, writes nothing of what lies before,
// and says so.
TEST(DemuxProgram, ASeekBeyondTheDataLandsAtTheLiveEdge) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", SamplePath("sample.vob"), "-o", out.Path(), "--seek", "38"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "seek to 38.000 s took ")) << run.out;
  EXPECT_TRUE(Contains(run.out, ": beyond the data, landed at the live edge (19.963 s)")) << run.out;
  for (const char* pin : {"pin 0 Video: 0 samples", "pin 1 AC3: 0 samples", "pin 2 Audio: 0 samples"}) {
    EXPECT_TRUE(Contains(run.out, pin)) << run.out;
  }
  EXPECT_TRUE(ReadWholeFile(FindOutput(out.Path(), "-Video.m2v")).empty());
  const ProgramResult json = RunProgram({"demux", SamplePath("sample.vob"), "--discard", "--seek", "38", "--json"});
  EXPECT_TRUE(Contains(json.out, "\"landing\": \"live_edge\",\n    \"landing_seconds\": 19.963")) << json.out;
  // A target within the data lands there.
  const ProgramResult within = RunProgram({"demux", SamplePath("sample.vob"), "--discard", "--seek", "19.5", "--json"});
  EXPECT_TRUE(Contains(within.out, "\"landing\": \"in_data\"")) << within.out;
}

// A recording whose video repeats its sequence header every `headerEvery`
// pictures (0: only the first has one), 25 pictures a second for 12 s.
std::vector<uint8_t> VideoWithHeadersEvery(int headerEvery) {
  qor_test::Bytes bytes;
  for (int i = 0; i < 300; ++i) {
    qor_test::Append(&bytes, qor_test::PackHeader(static_cast<uint64_t>(i) * 3600));
    if (i == 0) qor_test::Append(&bytes, qor_test::SystemHeader({0xE0}));
    const bool bHeader = i == 0 || (headerEvery > 0 && i % headerEvery == 0);
    const qor_test::Bytes payload = bHeader ? qor_test::VideoPayload(2000) : qor_test::VideoPictureData(2000);
    qor_test::Append(&bytes, qor_test::PesPacket(0xE0, payload, 90000 + static_cast<uint64_t>(i) * 3600));
  }
  qor_test::Append(&bytes, qor_test::ProgramEnd());
  return bytes;
}

// A seek into a recording whose next sequence header never comes writes no
// video, and the summary says why instead of a bare count of 0.
TEST(DemuxProgram, ASeekPastTheLastSequenceHeaderSaysSo) {
  struct Case {
    int headerEvery;
    bool bStarts;  // the video finds a place to start after the seek
  };
  for (const Case c : {Case{0, false}, Case{25, true}}) {
    SCOPED_TRACE(c.headerEvery);
    CTempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("rec.vob"), VideoWithHeadersEvery(c.headerEvery)));
    const ProgramResult run = RunProgram({"demux", dir.File("rec.vob"), "--discard", "--seek", "6"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contains(run.out, "landed at "), c.bStarts) << run.out;
    EXPECT_EQ(Contains(run.out, "landed in the data but wrote nothing"), !c.bStarts) << run.out;
    EXPECT_EQ(Contains(run.out, "pin 0 Video: 0 samples, 0 bytes, no sequence header to start from in the "), !c.bStarts)
        << run.out;
    const ProgramResult json = RunProgram({"demux", dir.File("rec.vob"), "--discard", "--seek", "6", "--json"});
    const size_t at = json.out.find("\"bytes_without_entry\": ");
    ASSERT_NE(at, std::string::npos) << json.out;
    EXPECT_EQ(std::atol(json.out.c_str() + at + 23) > 0, !c.bStarts) << json.out;
  }
}

TEST(DemuxProgram, TruncatedFilePlaysWhatItHolds) {
  CTempDir dir;
  std::vector<uint8_t> bytes = ReadWholeFile(SamplePath("sample.vob"));
  // Cut in the middle of a pack, then garbage.
  bytes.resize(1500000 + 777);
  bytes.insert(bytes.end(), 100000, 0x47);
  ASSERT_TRUE(WriteFile(dir.File("cut.vob"), bytes));
  const ProgramResult run = RunProgram({"demux", dir.File("cut.vob"), "-o", dir.File("out"), "--idle-exit", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> video = ReadWholeFile(FindOutput(dir.File("out"), "-Video.m2v"));
  EXPECT_GT(video.size(), 500000u);
  EXPECT_LT(video.size(), 1500000u);
}

TEST(DemuxProgram, DiscardCountsWithoutWriting) {
  const ProgramResult run = RunProgram({"demux", SamplePath("sample.vob"), "--discard", "--idle-exit", "0", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto reference = ReadReference();
  EXPECT_TRUE(Contains(run.out, "\"bytes\": " + std::to_string(reference.at("0xE0").size))) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"stream_file\": null")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"end\": \"caught up with the end of the file\"")) << run.out;
}

}  // namespace
}  // namespace host_test
