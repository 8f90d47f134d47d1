// qor-timeshift on recordings whose streams or system layer go beyond a
// DVD's MPEG-2 program stream, made by real muxers (the scripts beside the
// fixtures under tests/data): demux writes each stream byte-identical to
// ffmpeg's stream copy, with its times; probe describes each as ffprobe does.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "program_support.h"

namespace host_test {
namespace {

// "stream <file> <kind> size <n> fnv1a64 0x<hex>" lines of a reference file
// under tests/data, by "<file> <kind>".
std::map<std::string, ReferenceStream> ReadStreams(const std::string& relative) {
  std::ifstream in(DataPath(relative));
  std::map<std::string, ReferenceStream> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name, kind, sizeWord, fnvWord, fnv;
    ReferenceStream s;
    if (!(words >> tag >> name >> kind >> sizeWord >> s.size >> fnvWord >> fnv) || tag != "stream") continue;
    s.fnv = std::stoull(fnv, nullptr, 16);
    out[name + " " + kind] = s;
  }
  return out;
}

struct DemuxedStream {
  const char* suffix;  // the written file's name ends so
  const char* kind;    // its reference line's kind
};

struct SystemDemuxCase {
  const char* name;
  const char* folder;    // under tests/data, with reference.txt
  const char* file;
  std::vector<std::string> options;  // besides FILE, -o DIR and --idle-exit 0
  std::vector<DemuxedStream> streams;
};

const SystemDemuxCase kSystemDemuxCases[] = {
    {"Mpeg1SystemStream", "mpeg1_system", "mpeg1_system.mpg", {}, {{"-Video.m2v", "video"}, {"-Audio.mpa", "audio"}}},
    {"Mpeg2Twin", "mpeg1_system", "mpeg2_twin.vob", {}, {{"-Video.m2v", "video"}, {"-Audio.mpa", "audio"}}},
    {"Mpeg1VideoHasNoPin", "mpeg1_system", "mpeg1_video.mpg", {}, {{"-Audio.mpa", "audio"}}},
    // Both DTS tracks in one run, the AC-3 pin beside them untouched.
    {"DtsTracks",
     "dts",
     "dts_dvd.vob",
     {"--dts", "0x88,0x89"},
     {{"-Video.m2v", "0x1e0"}, {"-AC3.ac3", "0x80"}, {"-DTS-0x88.dts", "0x88"}, {"-DTS-0x89.dts", "0x89"}}},
    {"DtsSecondTrack", "dts", "dts_dvd.vob", {"--dts", "0x89", "--pin", "DTS"}, {{"-DTS.dts", "0x89"}}},
    {"Dts51", "dts", "dts_51.vob", {}, {{"-Video.m2v", "0x1e0"}, {"-DTS.dts", "0x88"}}},
};

class SystemDemux : public ::testing::TestWithParam<SystemDemuxCase> {};

TEST_P(SystemDemux, EveryStreamAsFfmpegCopiesItWithItsTimes) {
  const SystemDemuxCase& c = GetParam();
  const auto reference = ReadStreams(std::string(c.folder) + "/reference.txt");
  CTempDir out;
  std::vector<std::string> args = {"demux", DataPath(std::string(c.folder) + "/" + c.file), "-o", out.Path(),
                                   "--idle-exit", "0"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProgramResult run = RunProgram(args);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  for (const DemuxedStream& e : c.streams) {
    SCOPED_TRACE(e.suffix);
    const std::string path = FindOutput(out.Path(), e.suffix);
    ASSERT_FALSE(path.empty()) << run.out;
    const auto ref = reference.find(std::string(c.file) + " " + e.kind);
    ASSERT_NE(ref, reference.end());
    const std::vector<uint8_t> stream = ReadWholeFile(path);
    EXPECT_EQ(stream.size(), ref->second.size);
    EXPECT_EQ(Fnv1a64(stream), ref->second.fnv);
    // Audio packets all carry a time stamp in these muxes: every row has a
    // time (100-ns units), and none lies far from the recording's two seconds.
    std::string header;
    const std::vector<IndexRow> rows = ReadIndex(path.substr(0, path.rfind('.')) + ".tsv", &header);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.front().start, "-");
    for (const IndexRow& row : rows) {
      if (std::string(e.kind) != "audio") break;
      ASSERT_NE(row.start, "-");
      const long long start = std::stoll(row.start);
      EXPECT_GT(start, -10000000);
      EXPECT_LT(start, 30000000);
    }
  }
  // No other stream file.
  EXPECT_EQ(FindOutput(out.Path(), ".bin"), "");
  if (c.streams.size() == 1) {
    EXPECT_EQ(FindOutput(out.Path(), ".m2v"), "");
  }
  // DTS never travels as AC-3.
  const std::string ac3 = FindOutput(out.Path(), ".ac3");
  if (!ac3.empty()) {
    const std::vector<uint8_t> bytes = ReadWholeFile(ac3);
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
      ASSERT_FALSE(bytes[i] == 0x7F && bytes[i + 1] == 0xFE && bytes[i + 2] == 0x80 && bytes[i + 3] == 0x01) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, SystemDemux, ::testing::ValuesIn(kSystemDemuxCases),
                         [](const ::testing::TestParamInfo<SystemDemuxCase>& info) { return info.param.name; });

// probe --json on an MPEG-1 system stream: each stream's type as ffprobe
// gives it, and a duration that is positive.
TEST(SystemProbe, Mpeg1SystemStreamJson) {
  const ProgramResult run = RunProgram({"probe", DataPath("mpeg1_system/mpeg1_system.mpg"), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* part : {"\"codec_name\": \"mpeg2video\",", "\"codec_type\": \"video\",", "\"codec_name\": \"mp2\",",
                           "\"codec_type\": \"audio\",", "\"width\": 352,", "\"sample_rate\": \"48000\","}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
  EXPECT_FALSE(Contains(run.out, "\"codec_type\": \"data\"")) << run.out;
  const size_t at = run.out.find("\"duration\": \"");
  ASSERT_NE(at, std::string::npos) << run.out;
  const double duration = std::stod(run.out.substr(at + 13));
  EXPECT_GT(duration, 1.0);
  EXPECT_LT(duration, 3.0);
}

// probe reads the DTS core header as ffprobe does (tests/data/dts/reference.txt).
TEST(SystemProbe, DtsAsFfprobeReadsIt) {
  const ProgramResult run = RunProgram({"probe", DataPath("dts/dts_dvd.vob")});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* part :
       {"stream 1  0x80   audio     ac3, 48000 Hz, mono, 128 kb/s, start 0.535 s  -> pin 1 AC3",
        "stream 2  0x88   audio     dts, 48000 Hz, stereo, 768 kb/s, start 0.540 s  -> pin 2 DTS",
        "stream 3  0x89   audio     dts, 48000 Hz, mono, 768 kb/s, start 0.540 s  (no pin: pin 2 DTS carries 0x88; "
        "--dts 0x89 selects it)",
        "sub-streams: AC3 0x80, LPCM none, Subpicture none, DTS 0x88"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
  const ProgramResult json = RunProgram({"probe", DataPath("dts/dts_51.vob"), "--json", "--types"});
  ASSERT_EQ(json.status, 0) << json.err;
  for (const char* part : {"\"codec_name\": \"dts\",", "\"codec_type\": \"audio\",", "\"sample_rate\": \"48000\",",
                           "\"channels\": 6,", "\"channel_layout\": \"5.1(side)\",", "\"bit_rate\": \"1536000\"",
                           "\"subtype\": \"MEDIASUBTYPE_DTS\"", "\"pin_name\": \"DTS\""}) {
    EXPECT_TRUE(Contains(json.out, part)) << part << "\n" << json.out;
  }
}

TEST(SystemProbe, Mpeg1VideoSaysItHasNoPin) {
  const ProgramResult run = RunProgram({"probe", DataPath("mpeg1_system/mpeg1_video.mpg")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "mpeg1video, 352x288, DAR 11:9, 25 fps, variable bit rate, start 0.540 s  (no pin: "
                                "MPEG-1 video: not supported)")) << run.out;
  EXPECT_TRUE(Contains(run.out, "mp2 (layer 2), 48000 Hz, mono, 128 kb/s, start 0.530 s  -> pin 0 Audio")) << run.out;
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// The private-stream-1 sub-stream ids of a program stream the host wrote
// (MPEG-2 PES headers), with each one's bytes after its sub-stream header
// (AC-3 and DTS: 4 bytes; LPCM: 7; subpictures: 1).
std::map<int, std::vector<uint8_t>> PrivateSubstreams(const std::vector<uint8_t>& ps) {
  std::map<int, std::vector<uint8_t>> out;
  size_t i = 0;
  while (i + 9 <= ps.size()) {
    if (!(ps[i] == 0 && ps[i + 1] == 0 && ps[i + 2] == 1 && ps[i + 3] >= 0xBC)) {
      ++i;
      continue;
    }
    const size_t cb = 6 + ((size_t(ps[i + 4]) << 8) | ps[i + 5]);
    if (i + cb > ps.size()) break;
    if (ps[i + 3] == 0xBD) {
      const size_t header = 9 + ps[i + 8];
      if (header < cb) {
        const int sub = ps[i + header];
        const size_t skip = (sub & 0xF0) == 0x80 ? 4 : (sub & 0xF8) == 0xA0 ? 7 : 1;
        std::vector<uint8_t>& bytes = out[sub];
        if (header + skip <= cb) bytes.insert(bytes.end(), ps.begin() + long(i + header + skip), ps.begin() + long(i + cb));
      }
    }
    i += cb;
  }
  return out;
}

struct StandardOutputCase {
  const char* name;
  std::string file;
  std::vector<std::string> options;
  int id;                 // the sub-stream the program stream must carry
  const char* pin;        // the pin whose file with the same options holds its bytes
};

// demux -o - keeps the sub-stream id the chosen pin carries: a player told
// to take track 0x81 finds it, with the bytes demux -o DIR writes for it.
TEST(StandardOutputSubstreams, TheChosenIdComesOutAsItself) {
  const StandardOutputCase cases[] = {
      {"SecondAc3", DataPath("probe/two_languages.vob"), {"--ac3", "0x81"}, 0x81, "-AC3.ac3"},
      {"FirstAc3", DataPath("probe/two_languages.vob"), {}, 0x80, "-AC3.ac3"},
      {"SecondSubtitles", DataPath("probe/two_languages.vob"), {"--sub", "0x21", "--pin", "Subpicture", "--pin", "Video"},
       0x21, "-Subpicture.sub"},
      {"SecondDts", DataPath("dts/dts_dvd.vob"), {"--dts", "0x89"}, 0x89, "-DTS.dts"},
      {"SecondLpcm", DataPath("probe/lpcm.vob"), {"--lpcm", "0xa1"}, 0xA1, "-LPCM.lpcm"},
  };
  for (const StandardOutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir out;
    std::vector<std::string> args = {"demux", c.file, "-o", "-", "--idle-exit", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = RunProgram(args, out.File("stdout.mpg"));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto subs = PrivateSubstreams(ReadWholeFile(out.File("stdout.mpg")));
    ASSERT_EQ(subs.count(c.id), 1u);
    // One sub-stream of the chosen kind, under its own id.
    for (const auto& s : subs) {
      if (s.first != c.id) {
        EXPECT_NE(s.first & 0xF8, c.id & 0xF8) << std::hex << s.first;
      }
    }
    std::vector<std::string> fileArgs = {"demux", c.file, "-o", out.File("dir"), "--idle-exit", "0", "--raw"};
    fileArgs.insert(fileArgs.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunProgram(fileArgs).status, 0);
    const std::string path = FindOutput(out.File("dir"), c.pin);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(subs.at(c.id), ReadWholeFile(path));
  }
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// After a seek the DTS file starts at a core frame, as the AC-3 file does at
// an AC-3 frame: a decoder can read it from its first byte. (On a file this
// short the search lands at its start; where a later landing packet begins
// mid-frame, the entry-point finder's DTS cases cover the cut.)
TEST(DtsSeek, TheFileStartsAtACoreFrame) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", DataPath("dts/dts_dvd.vob"), "-o", out.Path(), "--idle-exit", "0",
                                        "--seek", "0.5", "--pin", "DTS", "--pin", "AC3"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::vector<uint8_t> dts = ReadWholeFile(FindOutput(out.Path(), "-DTS.dts"));
  ASSERT_GE(dts.size(), 4u) << run.out;
  EXPECT_EQ(std::vector<uint8_t>(dts.begin(), dts.begin() + 4), (std::vector<uint8_t>{0x7F, 0xFE, 0x80, 0x01}));
  // The whole of it is frames of the stream's 1024 bytes, each starting so.
  for (size_t at = 0; at + 4 <= dts.size(); at += 1024) {
    ASSERT_EQ(dts[at], 0x7F) << at;
    ASSERT_EQ(dts[at + 1], 0xFE) << at;
  }
  const std::vector<uint8_t> ac3 = ReadWholeFile(FindOutput(out.Path(), "-AC3.ac3"));
  ASSERT_GE(ac3.size(), 2u);
  EXPECT_EQ(ac3[0], 0x0B);
  EXPECT_EQ(ac3[1], 0x77);
}

}  // namespace
}  // namespace host_test
