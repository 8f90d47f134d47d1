// Recordings whose clocks jump (tests/data/jumps), through the program as a
// user runs it: probe tells the duration of the material and one line per
// segment; --json lists them; the index files' times are the timeline's;
// the program stream on standard output runs on the timeline, its clock
// never going back and no packet stamped before its pack's clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "program_support.h"

namespace host_test {
namespace {

std::string Jumps(const std::string& name) { return DataPath("jumps/" + name); }

TEST(TimelineProgram, ProbeTellsTheSegmentsAndTheMaterialsDuration) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"joined.vob",
       {"joined.vob: 458752 bytes, start 0.540 s, duration 11.924 s", "  segment 1 at byte 0: 4.0 s from 0.0 s",
        "  segment 2 at byte 204800: clocks jump +3.1 h, 4.0 s from 4.0 s",
        "  segment 3 at byte 309248: clocks jump -1.6 h, 3.9 s from 8.0 s", "stream 0  0x1e0  video"}},
      {"midgop.vob", {"duration 7.800 s", "  segment 2 at byte 204800: clocks jump -2.0 h, 3.9 s from 3.9 s"}},
      {"spanning.vob",
       {"duration 15.986 s", "segment 2 at byte 204800: clocks jump +4.6 h", "segment 3 at byte 409600: clocks jump +4.7 h",
        "segment 4 at byte 614400: clocks jump +5.2 h, 3.9 s from 12.1 s"}},
  };
  for (const Case& c : cases) {
    const ProgramResult run = RunProgram({"probe", Jumps(c.file)});
    ASSERT_EQ(run.status, 0) << run.err;
    size_t at = 0;
    for (const std::string& part : c.lines) {
      const size_t found = run.out.find(part, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << run.out;
      at = found + part.size();
    }
  }
  // A recording without jumps has no segment lines.
  const ProgramResult plain = RunProgram({"probe", SamplePath("sample.vob")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(Contains(plain.out, "segment")) << plain.out;
}

TEST(TimelineProgram, JsonListsTheSegments) {
  const ProgramResult run = RunProgram({"probe", Jumps("joined.vob"), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  size_t at = run.out.find("\"segments\": [");
  ASSERT_NE(at, std::string::npos) << run.out;
  for (const char* part : {"\"start_byte\": 0,", "\"end_byte\": 204800,", "\"first_pts\": 48600,",
                           "\"start_time\": \"0.000000\",", "\"start_byte\": 204800,", "\"first_pts\": 1004448600,",
                           "\"clock_jump\": \"11155.97", "\"start_byte\": 309248,", "\"end_byte\": null,",
                           "\"start_time\": \"8.043955\",", "\"clock_jump\": \"-5764.02"}) {
    const size_t found = run.out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << run.out;
    at = found;
  }
  // Under the format's directshow section, after the pins.
  EXPECT_LT(run.out.find("\"pins\": ["), run.out.find("\"segments\": ["));
}

TEST(TimelineProgram, IndexTimesAreTheTimelines) {
  CTempDir out;
  const ProgramResult run = RunProgram({"demux", Jumps("joined.vob"), "-o", out.Path(), "--idle-exit", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* suffix : {"-Video.tsv", "-Audio.tsv"}) {
    SCOPED_TRACE(suffix);
    std::string header;
    const std::vector<IndexRow> rows = ReadIndex(FindOutput(out.Path(), suffix), &header);
    ASSERT_GT(rows.size(), 10u);
    double latest = -1e9;
    for (const IndexRow& row : rows) {
      if (row.start.empty() || row.start == "-") continue;
      const double t = std::atof(row.start.c_str()) / 1e7;
      EXPECT_GE(t, -0.1);
      EXPECT_LE(t, 12.1);  // the material's 12 s, not the clocks' hours
      EXPECT_GT(t, latest - 0.2);  // B pictures come a few frames early, never seconds
      latest = std::max(latest, t);
    }
    EXPECT_GT(latest, 11.0);
  }
}

// The clock and the stamps of a program stream, pack by pack.
struct PsClocks {
  int cPacks = 0;
  int cScrBack = 0;        // packs whose clock went back
  int64_t firstPts = -1;   // the smallest stamp
  int64_t lastPts = -1;    // the largest
};

int64_t Ts(const uint8_t* b) {
  return (int64_t((b[0] >> 1) & 7) << 30) | (int64_t(b[1]) << 22) | (int64_t(b[2] >> 1) << 15) |
         (int64_t(b[3]) << 7) | int64_t(b[4] >> 1);
}

PsClocks ReadClocks(const std::vector<uint8_t>& ps) {
  PsClocks c;
  int64_t scr = -1;
  size_t p = 0;
  while (p + 14 <= ps.size()) {
    if (!(ps[p] == 0 && ps[p + 1] == 0 && ps[p + 2] == 1)) {
      ++p;
      continue;
    }
    const uint8_t code = ps[p + 3];
    if (code == 0xBA) {
      const uint8_t* h = &ps[p + 4];
      const int64_t now = (int64_t((h[0] >> 3) & 7) << 30) | (int64_t(h[0] & 3) << 28) | (int64_t(h[1]) << 20) |
                          (int64_t(h[2] >> 3) << 15) | (int64_t(h[2] & 3) << 13) | (int64_t(h[3]) << 5) |
                          int64_t(h[4] >> 3);
      if (scr >= 0 && now < scr) ++c.cScrBack;
      scr = now;
      ++c.cPacks;
      p += 14 + (ps[p + 13] & 7);
    } else if (code >= 0xBB) {
      const size_t length = 6 + (size_t(ps[p + 4]) << 8 | ps[p + 5]);
      if (code != 0xBB && code != 0xBE && code != 0xBF && p + 14 <= ps.size() && (ps[p + 7] & 0x80)) {
        const int64_t pts = Ts(&ps[p + 9]);
        c.firstPts = c.firstPts < 0 ? pts : std::min(c.firstPts, pts);
        c.lastPts = std::max(c.lastPts, pts);
      }
      p += length;
    } else {
      ++p;
    }
  }
  return c;
}

TEST(TimelineProgram, TheProgramStreamOnStandardOutputRunsOnTheTimeline) {
  const struct {
    const char* file;
    double seconds;  // the material's
  } cases[] = {{"joined.vob", 12}, {"midgop.vob", 8}, {"spanning.vob", 16}};
  for (const auto& k : cases) {
    const char* file = k.file;
    SCOPED_TRACE(file);
    CTempDir out;
    const std::string stdoutPath = out.File("out.mpg");
    const ProgramResult run = RunProgram({"demux", Jumps(file), "-o", "-", "--idle-exit", "0"}, stdoutPath);
    ASSERT_EQ(run.status, 0) << run.err;
    const PsClocks c = ReadClocks(ReadWholeFile(stdoutPath));
    EXPECT_GT(c.cPacks, 50);
    EXPECT_EQ(0, c.cScrBack);
    // Its stamps span the material, not the hours the clocks jumped.
    ASSERT_GE(c.firstPts, 0);
    EXPECT_LE(double(c.lastPts - c.firstPts) / 90000, k.seconds + 0.5);
    EXPECT_GE(double(c.lastPts - c.firstPts) / 90000, k.seconds - 1);
  }
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// A recording whose clocks jump from pack `fromPack` on by `ticks`, as a
// time-shift buffer records a channel that restarted its encoder: every
// SCR, PTS and DTS of the 2048-byte packs from there on, modulo 2^33.
std::vector<uint8_t> ShiftClocks(std::vector<uint8_t> ps, size_t fromPack, int64_t ticks) {
  constexpr int64_t kMask = (int64_t{1} << 33) - 1;
  auto put = [](uint8_t* b, int64_t v, uint8_t prefix) {
    b[0] = uint8_t((prefix << 4) | (((v >> 30) & 7) << 1) | 1);
    b[1] = uint8_t(v >> 22);
    b[2] = uint8_t((((v >> 15) & 0x7F) << 1) | 1);
    b[3] = uint8_t(v >> 7);
    b[4] = uint8_t(((v & 0x7F) << 1) | 1);
  };
  for (size_t p = fromPack * 2048; p + 2048 <= ps.size(); p += 2048) {
    uint8_t* h = &ps[p + 4];
    int64_t scr = (int64_t((h[0] >> 3) & 7) << 30) | (int64_t(h[0] & 3) << 28) | (int64_t(h[1]) << 20) |
                  (int64_t(h[2] >> 3) << 15) | (int64_t(h[2] & 3) << 13) | (int64_t(h[3]) << 5) | int64_t(h[4] >> 3);
    scr = (scr + ticks) & kMask;
    h[0] = uint8_t(0x44 | (((scr >> 30) & 7) << 3) | ((scr >> 28) & 3));
    h[1] = uint8_t(scr >> 20);
    h[2] = uint8_t((((scr >> 15) & 0x1F) << 3) | 0x04 | ((scr >> 13) & 3));
    h[3] = uint8_t(scr >> 5);
    h[4] = uint8_t(((scr & 0x1F) << 3) | 0x04 | (h[4] & 3));
    size_t q = p + 14 + (ps[p + 13] & 7);
    while (q + 9 <= p + 2048 && ps[q] == 0 && ps[q + 1] == 0 && ps[q + 2] == 1) {
      const uint8_t id = ps[q + 3];
      const size_t length = 6 + (size_t(ps[q + 4]) << 8 | ps[q + 5]);
      if (id != 0xBB && id != 0xBE && id != 0xBF) {
        const int flags = ps[q + 7] >> 6;
        if (flags & 2) put(&ps[q + 9], (Ts(&ps[q + 9]) + ticks) & kMask, flags == 3 ? 3 : 2);
        if (flags == 3) put(&ps[q + 14], (Ts(&ps[q + 14]) + ticks) & kMask, 1);
      }
      q += length;
    }
  }
  return ps;
}

// The sample's subtitles (2.0, 8.5 and 14.0 s) after its clocks jumped 5 h
// ahead at 10 s: the .idx times are the timeline's, where the subtitles are
// shown, within the few frames a jump inside a group of pictures moves them.
TEST(TimelineProgram, VobSubTimesFollowTheTimeline) {
  CTempDir out;
  const std::string path = out.File("jumped.vob");
  const std::vector<uint8_t> jumped = ShiftClocks(ReadWholeFile(SamplePath("sample.vob")), 1200, 5LL * 3600 * 90000);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(jumped.size(), std::fwrite(jumped.data(), 1, jumped.size(), f));
  std::fclose(f);
  const ProgramResult probe = RunProgram({"probe", path});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_TRUE(Contains(probe.out, "segment 2 at byte 2457600: clocks jump +5.0 h")) << probe.out;
  const ProgramResult run = RunProgram({"demux", path, "-o", out.Path(), "--idle-exit", "0", "--ifo",
                                        SamplePath("sample.ifo"), "--pin", "Subpicture", "--sub", "0x21"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string idx = [&] {
    const std::vector<uint8_t> bytes = ReadWholeFile(FindOutput(out.Path(), "-Subpicture.idx"));
    return std::string(bytes.begin(), bytes.end());
  }();
  std::vector<double> times;
  for (const std::string& line : Lines(idx)) {
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str(), "timestamp: %d:%d:%d:%d", &h, &m, &s, &ms) == 4) {
      times.push_back(h * 3600.0 + m * 60.0 + s + ms / 1000.0);
    }
  }
  ASSERT_EQ(3u, times.size()) << idx;
  const double shown[] = {2.0, 8.5, 14.0};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(shown[i], times[i], 0.2) << i << "\n" << idx;
}

}  // namespace
}  // namespace host_test
