// probe as a user runs it on small real recordings: one line per stream and
// sub-stream met, with the facts of its first header, the pin that carries
// it or why none does; --scan meets what lies beyond the probe window;
// --json in ffprobe's shape, compared with ffprobe itself where installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "program_support.h"
#include "tool_support.h"

namespace host_test {
namespace {

// Runs the probe command on recordings and checks the text it prints, in its plain form and as
// JSON. The table kCases feeds one parameterized test that looks for pieces of output in order;
// the plain tests after it make their own input in a temporary folder or ask for --json. JSON is
// checked as text, not parsed: StreamObjects cuts it by its exact line breaks and indentation, so
// a change of layout in the program's output also needs a change here. The comparison with ffprobe
// is skipped where that tool is not installed.
std::string Fixture(const std::string& name) { return std::string(QOR_DATA_DIR) + "/probe/" + name; }

struct ProbeCase {
  // Becomes the last part of the gtest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // parts of the stream lines, in order
  // Text that must appear nowhere in the output, whatever its position.
  std::vector<std::string> absent;
};

// Neighbouring literals with no comma between them form one part, so a lost or added comma changes
// what is searched for. The first two cases belong together: subtitle 0x21 starts at 2.740 s,
// behind the 262144 bytes of the probe window, so it must be absent without --scan and be stream 4
// with it.
const ProbeCase kCases[] = {
    {"TwoAc3AndSubtitles",
     {"probe", Fixture("two_languages.vob")},
     {"two_languages.vob: 679936 bytes, start 0.540 s, duration 3.000 s, streams met in the first 262144 bytes",
      "stream 0  0x1e0  video     mpeg2video (Main), 720x576, DAR 4:3, 25 fps, 1500 kb/s, start 0.540 s  -> pin 0 Video",
      "stream 1  0x80   audio     ac3, 48000 Hz, stereo, 192 kb/s, start 0.535 s  -> pin 1 AC3",
      "stream 2  0x81   audio     ac3, 48000 Hz, 5.1(side), 448 kb/s, start 0.535 s  (no pin: pin 1 AC3 carries 0x80; "
      "--ac3 0x81 selects it)",
      "stream 3  0x20   subtitle  dvd_subtitle, start 0.740 s  -> pin 2 Subpicture",
      "sub-streams: AC3 0x80, LPCM none, Subpicture 0x20"},
     {"0x21", "type 0:"}},
    {"ScanMeetsTheSecondLanguage",
     {"probe", Fixture("two_languages.vob"), "--scan", "--quiet"},
     {"the whole file read", "0x1e0", "199 packets  -> pin 0 Video",
      "stream 4  0x21   subtitle  dvd_subtitle, start 2.740 s, 1 packet  (no pin: pin 2 Subpicture carries 0x20; --sub "
      "0x21 selects it)"},
     {}},
    {"TwoLpcm",
     {"probe", Fixture("lpcm.vob")},
     {"stream 0  0x1e0  video     mpeg2video (Main), 720x576, DAR 5:4, 25 fps, variable bit rate",
      "stream 1  0xa0   audio     pcm_dvd, 48000 Hz, stereo, 16 bit, 1536 kb/s, start 0.540 s  -> pin 1 LPCM",
      "stream 2  0xa1   audio     pcm_dvd, 48000 Hz, mono, 16 bit, 768 kb/s, start 0.540 s  (no pin: pin 1 LPCM carries "
      "0xa0; --lpcm 0xa1 selects it)"},
     {}},
    {"PlainMux",
     {"probe", Fixture("plain.mpg")},
     {"mpeg2video (Main), 720x576, DAR 16:9, 25 fps", "-> pin 0 Video",
      "stream 1  0x1c0  audio     mp2 (layer 2), 48000 Hz, mono, 128 kb/s, start 0.530 s  -> pin 1 Audio"},
     {"no pin"}},
    {"Mpeg1Video",
     {"probe", Fixture("mpeg1.mpg")},
     {"stream 0  0x1e0  video     mpeg1video, 352x288, DAR 11:9, 25 fps, variable bit rate, start 0.540 s  (no pin: "
      "MPEG-1 video: not supported)",
      "stream 1  0x1c0  audio     mp2 (layer 2), 44100 Hz, stereo, 192 kb/s, start 0.529 s  -> pin 0 Audio"},
     {}},
    // The IFO names the languages; the DirectShow types on request.
    {"SampleWithIfoAndTypes",
     {"probe", SamplePath("sample.vob"), "--ifo", SamplePath("sample.ifo"), "--types"},
     {"5.1(side), 384 kb/s, English, start 0.535 s  -> pin 1 AC3", "stereo, 192 kb/s, Deutsch, start 0.535 s  (no pin",
      "0x1c2  audio     mp2 (layer 2), 48000 Hz, stereo, 192 kb/s, Francais", "dvd_subtitle, English, start 0.540 s",
      "pin 0 Video", "  type 0: MEDIATYPE_Video / MEDIASUBTYPE_MPEG2_VIDEO / FORMAT_MPEG2Video: 720x576",
      "  type 0: MEDIATYPE_Audio / MEDIASUBTYPE_DOLBY_AC3 / FORMAT_WaveFormatEx: 6 channels", "sub-streams: AC3 0x80"},
     {}},
};

// Instantiated below as Recordings/ProbeProgram, a suite name of its own, so the plain tests named
// ProbeProgram can use the default fixture without a clash.
class ProbeProgram : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeProgram, TellsWhatTheRecordingHolds) {
  const ProgramResult run = RunProgram(GetParam().args);
  ASSERT_EQ(run.status, 0) << run.err;
  size_t at = 0;
  for (const std::string& part : GetParam().lines) {
    // Starts behind the previous match, so parts must come in order and cannot overlap, while any
    // text may stand between them.
    const size_t found = run.out.find(part, at);
    // Has to end the test on a miss: npos plus the part's length wraps to a small number, and the
    // next search would start near the beginning again.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << run.out;
    at = found + part.size();
  }
  for (const std::string& part : GetParam().absent) EXPECT_FALSE(Contains(run.out, part)) << part << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Recordings, ProbeProgram, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// A recording that starts in the middle of a group of pictures: its first
// sequence header lies far behind the first video bytes, and the probe
// still finds it.
TEST(ProbeProgram, ARecordingThatStartsMidStream) {
  CTempDir dir;
  const std::vector<uint8_t> sample = ReadWholeFile(SamplePath("sample.vob"));
  // Drops 40960 bytes, a whole number of 2048-byte DVD sectors.
  const std::vector<uint8_t> cut(sample.begin() + 20 * 2048, sample.end());
  ASSERT_TRUE(WriteFile(dir.File("cut.vob"), cut));
  const ProgramResult run = RunProgram({"probe", dir.File("cut.vob")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "0x1e0  video     mpeg2video (Main), 720x576, DAR 4:3, 25 fps")) << run.out;
  EXPECT_FALSE(Contains(run.out, "no header found")) << run.out;
}

// A path longer than any line buffer is written whole.
TEST(ProbeProgram, ALongPathIsWrittenWhole) {
  CTempDir dir;
  std::string folder = dir.Path();
  for (int i = 0; i < 4; ++i) {
    // Four names of 150 characters give a path of more than 600, while each name stays below the
    // usual limit of 255 for a single one.
    folder += "/" + std::string(150, char('a' + i));
    // mkdir makes only the last folder of a path, so the levels are made one by one from the
    // outside in.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  const std::string path = folder + "/sample.vob";
  ASSERT_TRUE(WriteFile(path, ReadWholeFile(SamplePath("sample.vob"))));
  const ProgramResult run = RunProgram({"probe", path});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 matches only at the very start, so the output must begin with the full
  // path, followed directly by the file's size.
  EXPECT_EQ(run.out.rfind(path + ": 4915200 bytes, start ", 0), 0u) << run.out.substr(0, 800);
}

// Our JSON cut into its stream objects, by stream id.
std::map<std::string, std::string> StreamObjects(const std::string& json) {
  std::map<std::string, std::string> out;
  // Without this cut the last stream's object would run on into the format section, and a search
  // in it could match text from there.
  const std::string streams = json.substr(0, json.find("\"format\": {"));
  size_t at = streams.find("\"index\": ");
  while (at != std::string::npos) {
    // Only a brace indented by four spaces with an index line after it starts a new stream, so
    // objects nested deeper do not split the one they are in.
    const size_t next = streams.find("\n    {\n      \"index\": ", at);
    const std::string object = streams.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const size_t id = object.find("\"id\": \"");
    // 7 is the length of the searched text up to the value's opening quote; the key runs to the
    // next quote, such as 0x81. An object without an id is left out, and a repeated id replaces
    // the earlier object.
    if (id != std::string::npos) out[object.substr(id + 7, object.find('"', id + 7) - id - 7)] = object;
    // Skips the line break, four spaces, the brace and the second line break, 7 characters, so
    // that the next search cannot find this same object again.
    at = next == std::string::npos ? next : next + 7;
  }
  return out;
}


TEST(ProbeProgram, JsonAgreesWithFfprobe) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (const char* name : {"two_languages.vob", "lpcm.vob", "plain.mpg", "mpeg1.mpg"}) {
    SCOPED_TRACE(name);
    // --scan brings in streams that start late, such as 0x21 in two_languages.vob, which the count
    // at the end needs.
    const ProgramResult run = RunProgram({"probe", Fixture(name), "--json", "--scan", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> ours = StreamObjects(run.out);
    // Compact output with p=0 gives one line per stream, its key=value fields joined by bars and
    // no section name in front.
    const std::string theirs =
        ShellOutput("ffprobe -v error -show_entries stream=id,codec_type,codec_name,width,height,display_aspect_ratio,"
                "sample_aspect_ratio,r_frame_rate,avg_frame_rate,channels,channel_layout,sample_rate,"
                "bits_per_raw_sample -of compact=p=0 '" + Fixture(name) + "'");
    int compared = 0;
    for (const std::string& line : Lines(theirs)) {
      // ffprobe lists the DVD navigation packets as a stream, which is left out of the comparison
      // and the count.
      if (line.empty() || Contains(line, "dvd_nav_packet")) continue;
      std::map<std::string, std::string> fields;
      size_t at = 0;
      while (at < line.size()) {
        const size_t bar = line.find('|', at);
        const std::string field = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        const size_t eq = field.find('=');
        // Splits at the first equals sign only, so a value may contain others.
        if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
        at = bar == std::string::npos ? line.size() : bar + 1;
      }
      const auto it = ours.find(fields["id"]);
      ASSERT_NE(it, ours.end()) << "no stream " << fields["id"] << " in\n" << run.out;
      const std::string& object = it->second;
      for (const char* key : {"codec_type", "codec_name", "display_aspect_ratio", "sample_aspect_ratio", "r_frame_rate",
                              "avg_frame_rate", "channel_layout", "sample_rate", "bits_per_raw_sample"}) {
        // A field ffprobe leaves out or does not know (N/A, or 0/0 for a rate) gives nothing to
        // compare. The count comes first because operator[] would add the missing key.
        if (fields.count(key) == 0 || fields[key] == "N/A" || fields[key] == "0/0") continue;
        EXPECT_TRUE(Contains(object, std::string("\"") + key + "\": \"" + fields[key] + "\""))
            << fields["id"] << " " << key << "=" << fields[key] << "\n" << object;
      }
      // These are bare numbers in the JSON. The comma belongs to the searched text: without it, an
      // expected 72 would also match 720.
      for (const char* key : {"width", "height", "channels"}) {
        if (fields.count(key) == 0 || fields[key] == "N/A") continue;
        EXPECT_TRUE(Contains(object, std::string("\"") + key + "\": " + fields[key] + ","))
            << fields["id"] << " " << key << "=" << fields[key] << "\n" << object;
      }
      ++compared;
    }
    // Each line compared above found its object, so equal counts show that the probe reports no
    // stream that ffprobe lacks. It also fails if ffprobe printed nothing.
    EXPECT_EQ(compared, int(ours.size())) << theirs << run.out;
  }
}

// The fields ffprobe names so, with the values it gives for these
// recordings (tests/data/probe/make_fixtures.sh, tests/data/streams/reference.txt).
TEST(ProbeProgram, JsonFieldsAsFfprobeNamesThem) {
  // The sample aspect ratio follows from display ratio and picture size: for 720x576, 4:3 gives
  // 4/3 x 576/720 = 16:15, 16:9 gives 64:45 and 5:4 gives 1:1. The 1500000 of two_languages.vob
  // must stand under max_bit_rate alone; the quote before bit_rate in the absent part keeps it
  // from matching inside that longer name.
  struct Case {
    std::string path;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {Fixture("two_languages.vob"),
       {"\"sample_aspect_ratio\": \"16:15\",", "\"display_aspect_ratio\": \"4:3\",", "\"avg_frame_rate\": \"25/1\",",
        "\"max_bit_rate\": \"1500000\"", "\"bit_rate\": \"192000\""},
       {"\"bit_rate\": \"1500000\""}},
      {Fixture("plain.mpg"), {"\"sample_aspect_ratio\": \"64:45\",", "\"avg_frame_rate\": \"25/1\","}, {}},
      {Fixture("lpcm.vob"), {"\"sample_aspect_ratio\": \"1:1\",", "\"bits_per_raw_sample\": \"16\""}, {"\"bits_per_sample\""}},
      {DataPath("streams/lpcm24.vob"), {"\"bits_per_raw_sample\": \"24\""}, {"\"bits_per_sample\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramResult run = RunProgram({"probe", c.path, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& part : c.present) EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
    for (const std::string& part : c.absent) EXPECT_FALSE(Contains(run.out, part)) << part << "\n" << run.out;
  }
}

TEST(ProbeProgram, JsonFormatSection) {
  const ProgramResult run = RunProgram({"probe", Fixture("two_languages.vob"), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The parts may come in any order here. Times and size are quoted strings, the stream count and
  // the window bare numbers. The count is 4, not 5, because without --scan subtitle 0x21 is not
  // met.
  for (const char* part : {"\"format\": {\n    \"filename\": ", "\"nb_streams\": 4,", "\"start_time\": \"0.540000\",",
                           "\"duration\": \"3.000000\",", "\"size\": \"679936\",", "\"probe_window\": 262144,",
                           "\"no_pin\": \"pin 1 AC3 carries 0x80; --ac3 0x81 selects it\"", "\"id\": \"0x81\""}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
}

}  // namespace
}  // namespace host_test
