// The VobSub writer: how a subpicture unit is cut into 2048-byte packs,
// how the pin's samples are gathered into units, the index it writes, the
// palette's colours, and that ffmpeg's VobSub demuxer reads the pair back
// with one packet per unit (skipped with a message without ffprobe).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/formats/vobsub_writer.h"
#include "host/inspect/pes_walk.h"
#include "program_support.h"
#include "tool_support.h"

namespace host_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A subpicture unit of `size` bytes: SPDSZ, then the offset of its control
// sequence, pixel bytes and one control sequence that shows it.
Bytes Unit(size_t size, uint8_t seed = 1) {
  Bytes u(size, 0);
  const size_t control = size - 12;
  u[0] = uint8_t(size >> 8);
  u[1] = uint8_t(size);
  u[2] = uint8_t(control >> 8);
  u[3] = uint8_t(control);
  for (size_t i = 4; i < control; ++i) u[i] = uint8_t(seed + i);
  // delay 0, next = itself, start display, then the end of the sequence.
  const uint8_t sequence[12] = {0, 0, uint8_t(control >> 8), uint8_t(control), 0x01, 0xFF, 0, 0, 0, 0, 0, 0};
  std::copy(sequence, sequence + 12, u.begin() + static_cast<std::ptrdiff_t>(control));
  return u;
}

struct Read {
  Bytes payload;           // the sub-stream's bytes after the sub-stream id, concatenated
  std::vector<uint64_t> pts;  // the PTS of each packet that has one
  int packets = 0;
  bool allSub = true;      // every private packet is of sub-stream 0x20
};

Read Walk(const Bytes& sub) {
  Read r;
  WalkPesPackets(sub.data(), sub.size(), [&](const PesPacketView& p) {
    if (p.streamId != 0xBD) return true;
    ++r.packets;
    if (p.cbPayload == 0 || p.payload[0] != 0x20) r.allSub = false;
    if (p.cbPayload > 0) r.payload.insert(r.payload.end(), p.payload + 1, p.payload + p.cbPayload);
    if (p.hasPts) r.pts.push_back(p.pts);
    return true;
  });
  return r;
}

TEST(VobSubWriter, AUnitFillsWholePacksWithItsTimeOnTheFirst) {
  // 2019 bytes fill the first pack exactly; 2015 leave four bytes, too few
  // for a padding packet; 2024 fill a later pack exactly.
  for (size_t size : {size_t(100), size_t(2015), size_t(2019), size_t(2020), size_t(2019 + 2024), size_t(7000)}) {
    SCOPED_TRACE(size);
    const Bytes unit = Unit(size);
    Bytes packs;
    CVobSubWriter::AppendUnitPacks(unit.data(), unit.size(), 900000, &packs);
    ASSERT_EQ(packs.size() % CVobSubWriter::kPackBytes, 0u);
    for (size_t at = 0; at < packs.size(); at += CVobSubWriter::kPackBytes) {
      EXPECT_EQ(Bytes(packs.begin() + long(at), packs.begin() + long(at) + 4), (Bytes{0, 0, 1, 0xBA}));
    }
    const Read r = Walk(packs);
    EXPECT_EQ(r.payload, unit);
    EXPECT_EQ(r.pts, std::vector<uint64_t>{900000});
    EXPECT_EQ(size_t(r.packets), packs.size() / CVobSubWriter::kPackBytes);
    EXPECT_TRUE(r.allSub);
  }
}

TEST(VobSubWriter, GathersSamplesIntoUnitsAndIndexesThem) {
  CTempDir dir;
  CVobSubWriter writer;
  VobSubSettings settings;
  settings.paletteRgb = CVobSubWriter::DefaultPalette();
  settings.language = "de";
  std::string error;
  ASSERT_TRUE(writer.Open(dir.File("03-Subpicture"), settings, &error)) << error;
  const Bytes a = Unit(3000, 1), b = Unit(500, 2), c = Unit(800, 3);
  // The tail of a unit whose start lies before the run: left out.
  EXPECT_TRUE(writer.Write(a.data() + 100, 400, false, 0));
  // a in three samples, the first timed.
  EXPECT_TRUE(writer.Write(a.data(), 1000, true, 12345678));
  EXPECT_TRUE(writer.Write(a.data() + 1000, 1500, false, 0));
  EXPECT_TRUE(writer.Write(a.data() + 2500, 500, false, 0));
  // c is cut short by b: left out.
  EXPECT_TRUE(writer.Write(c.data(), 300, true, 20000000));
  EXPECT_TRUE(writer.Write(b.data(), b.size(), true, 36610000000));
  ASSERT_TRUE(writer.Close(&error)) << error;
  EXPECT_EQ(writer.Units(), 2);
  EXPECT_EQ(writer.Dropped(), 2);

  const Bytes sub = ReadWholeFile(dir.File("03-Subpicture.sub"));
  EXPECT_EQ(sub.size(), 3 * CVobSubWriter::kPackBytes);  // a in two packs, b in one
  const Read r = Walk(sub);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(r.payload, both);
  EXPECT_EQ(r.pts, (std::vector<uint64_t>{111111, 329490000}));

  const std::vector<uint8_t> idxBytes = ReadWholeFile(dir.File("03-Subpicture.idx"));
  const std::string idx(idxBytes.begin(), idxBytes.end());
  const std::vector<std::string> lines = Lines(idx);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "# VobSub index file, v7 (do not modify this line!)");
  EXPECT_TRUE(Contains(idx, "\nsize: 720x576\n")) << idx;
  EXPECT_TRUE(Contains(idx, "\npalette: 000000, ffffff, 808080, 404040, c0c0c0, ")) << idx;
  EXPECT_TRUE(Contains(idx, "\nid: de, index: 0\n")) << idx;
  EXPECT_TRUE(Contains(idx, "\ntimestamp: 00:00:01:234, filepos: 000000000\n")) << idx;
  EXPECT_TRUE(Contains(idx, "\ntimestamp: 01:01:01:000, filepos: 000001000\n")) << idx;
}

TEST(VobSubWriter, PaletteColoursFromTheIfo) {
  struct Case {
    uint8_t y, cr, cb;
    uint32_t rgb;
  };
  // Studio-range BT.601: the codes of white, black, red and blue (Y 235 and
  // 16; 81, 240, 90; 41, 110, 240) give the authored colours back; what
  // lies beyond the range is clamped. spumux codes a pure red it is given
  // as 81, 239, 91, which comes back within its rounding.
  const Case cases[] = {{235, 128, 128, 0xffffff}, {16, 128, 128, 0x000000}, {81, 240, 90, 0xff0000},
                        {41, 110, 240, 0x0000ff},  {0, 128, 128, 0x000000},  {255, 128, 128, 0xffffff},
                        {126, 128, 128, 0x808080}, {81, 239, 91, 0xfd0001},  {16, 255, 255, 0xcb00ff}};
  for (const Case& c : cases) {
    EXPECT_EQ(CVobSubWriter::YCrCbToRgb(c.y, c.cr, c.cb), c.rgb) << int(c.y) << " " << int(c.cr) << " " << int(c.cb);
  }
}

// ffprobe's view of an .idx: the streams, then one line per packet.
std::string Ffprobe(const std::string& idx) {
  return ShellOutput("ffprobe -v error -show_entries stream=codec_type,codec_name:stream_tags=language"
                     " -show_entries packet=pts_time -of compact=p=0:nk=0 '" + idx + "' 2>&1");
}

TEST(VobSubWriter, FfmpegReadsOnePacketPerUnit) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  CTempDir dir;
  CVobSubWriter writer;
  VobSubSettings settings;
  settings.paletteRgb = CVobSubWriter::DefaultPalette();
  settings.language = "en";
  std::string error;
  ASSERT_TRUE(writer.Open(dir.File("s"), settings, &error)) << error;
  const int64_t times[] = {5000000, 25000000, 47500000};
  for (int64_t rt : times) {
    const Bytes unit = Unit(rt == 25000000 ? 4500 : 900);
    ASSERT_TRUE(writer.Write(unit.data(), unit.size(), true, rt));
  }
  ASSERT_TRUE(writer.Close(&error)) << error;
  const std::string out = Ffprobe(dir.File("s.idx"));
  int streams = 0, packets = 0;
  for (const std::string& line : Lines(out)) {
    if (Contains(line, "codec_type=subtitle")) {
      ++streams;
      EXPECT_TRUE(Contains(line, "codec_name=dvd_subtitle")) << line;
      EXPECT_TRUE(Contains(line, "tag:language=en")) << line;
    }
    if (Contains(line, "pts_time=")) ++packets;
  }
  EXPECT_EQ(streams, 1) << out;
  EXPECT_EQ(packets, writer.Units()) << out;
  EXPECT_TRUE(Contains(out, "pts_time=0.500000")) << out;
  EXPECT_TRUE(Contains(out, "pts_time=4.750000")) << out;
}

}  // namespace
}  // namespace host_test
