// The video detector and every byte of the MPEG-2 video media type.
#include "tests/parser/parser_harness.h"

#include "parser/sequence_header.h"
#include "parser/video_media_type.h"

namespace qor_test {
namespace {

// Restores the display's default resolution after a test that changed it.
class DisplayDpi {
 public:
  // The DPI is set through a free function, not through the parser under test, so it would carry
  // over into later tests. The destructor also runs when a failed ASSERT leaves the test early.
  explicit DisplayDpi(INT dpi) { QorSetDisplayDpi(dpi); }
  ~DisplayDpi() { QorSetDisplayDpi(0); }
};

// Probes one video packet and returns the offered types.
std::vector<CMediaType> ProbeVideo(const Bytes& payload, HRESULT* phrDetector = nullptr) {
  // Calls the detector directly with stream id 0xE0, skipping the pack and packet parsing that
  // Probe would do. The harness dies on return, so the types are handed back by value.
  ParserHarness h;
  HRESULT hr = h.parser->CreateVideoStream(0xE0, payload.data(), LONG(payload.size()));
  if (phrDetector) *phrDetector = hr;
  CRecordingStreamSink* pin = h.Pin(L"Video");
  // A rejected payload creates no Video pin, which callers see as an empty vector. That is why
  // they check the count before reading types[0].
  return pin ? pin->MediaTypes() : std::vector<CMediaType>{};
}

TEST(VideoType, Pal720x576ByteForByte) {
  DisplayDpi dpi(96);
  SequenceFields seq;  // 720 x 576, aspect 2, 25 fps, 20000 x 400 bit/s
  const Bytes payload = VideoPayload(400, seq);
  auto types = ProbeVideo(payload);
  ASSERT_EQ(1u, types.size());
  const CMediaType& mt = types[0];
  EXPECT_EQ(MEDIATYPE_Video, mt.majortype);
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_VIDEO, mt.subtype);
  EXPECT_EQ(FORMAT_MPEG2Video, mt.formattype);
  EXPECT_EQ(TRUE, mt.bFixedSizeSamples);
  EXPECT_EQ(FALSE, mt.bTemporalCompression);
  EXPECT_EQ(1u, mt.lSampleSize);
  EXPECT_EQ(nullptr, mt.pUnk);
  // 132 bytes come before the stored sequence header, and a header without matrices takes 12 more:
  // 132 + 12 = 144.
  ASSERT_EQ(144u, mt.cbFormat);

  // Every byte of the expected block, built field by field.
  Bytes expected(144, 0);
  // Writes a value low byte first, as the structure lies in memory. Whatever is not written stays
  // zero, so the final comparison also demands zeros in fields such as rcTarget and the picture
  // aspect ratio.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) expected[at + i] = uint8_t(v >> (8 * i));
  };
  put32(8, 720);            // rcSource.right
  put32(12, 576);           // rcSource.bottom
  // The header carries the rate in units of 400 bit/s: 20000 x 400 = 8000000.
  put32(32, 8000000);       // dwBitRate
  // Durations are in 100 ns units, so 25 fps gives 400000. The field is 64 bits wide, and its high
  // half at offset 44 stays zero.
  put32(40, 400000);        // AvgTimePerFrame (low half)
  put32(72, 40);            // biSize
  put32(76, 720);           // biWidth
  put32(80, 576);           // biHeight
  // 96 dots per inch is 393700 x 96 / 10000 = 3779.52 dots per metre, expected as 3780. The
  // vertical value is smaller by the factor for aspect code 2, 0.6735.
  put32(96, 3780);          // biXPelsPerMeter
  put32(100, 2545);         // biYPelsPerMeter
  put32(116, 12);           // cbSequenceHeader
  put32(120, AM_MPEG2Profile_Main);
  put32(124, AM_MPEG2Level_Main);
  std::copy(payload.begin(), payload.begin() + 12, expected.begin() + 132);
  EXPECT_EQ(expected, Bytes(mt.pbFormat, mt.pbFormat + mt.cbFormat));
}

// One row: the header fields, extension fields and DPI going in, then the values expected in the
// format block. cbHeader is 12 bytes plus 64 for each quantiser matrix present, hence 12, 76 or
// 140.
struct VideoCase {
  const char* name;
  SequenceFields seq;
  ExtensionFields ext;
  INT dpi;
  DWORD width, height, bitRate;
  REFERENCE_TIME frame;
  LONG xPels, yPels;
  DWORD cbHeader, profile, level;
};

SequenceFields Seq(uint16_t w, uint16_t h, uint8_t aspect, uint8_t rate, uint32_t br, bool intra = false,
                   bool nonIntra = false) {
  SequenceFields f;
  f.width = w;
  f.height = h;
  f.aspect = aspect;
  f.frameRate = rate;
  f.bitRateValue = br;
  f.intraMatrix = intra;
  f.nonIntraMatrix = nonIntra;
  return f;
}
// Takes the raw codes from the stream, which differ from the values expected in the media type:
// profile 4 becomes 2 and level 8 becomes 2, while profile 1 becomes 5. The h, v and br arguments
// are the high-order bits that extend the sequence header's width, height and bit rate.
ExtensionFields Ext(uint8_t profile, uint8_t level, uint8_t h = 0, uint8_t v = 0, uint16_t br = 0) {
  ExtensionFields e;
  e.profile = profile;
  e.level = level;
  e.hSizeExt = h;
  e.vSizeExt = v;
  e.bitRateExt = br;
  return e;
}

TEST(VideoType, FieldTable) {
  // Frame rate codes above 8 lose 8, so 13 acts as 5 and 9 as 1. The extension bits sit above the
  // header's own: width 1920 + 4096 = 6016, height 1088 + 8192 = 9280, rate (1000 + 3 x 262144) x
  // 400 = 314972800. The wrapping row computes 429391872000 and keeps the low 32 bits, 4190109696.
  // A rate field of 0x3FFFF alone means variable and is reported as 0.
  const VideoCase cases[] = {
      {"square pels", Seq(720, 480, 1, 4, 15000), Ext(4, 8), 96, 720, 480, 6000000, 333667, 3780, 3780,
       12, 2, 2},
      {"code 13 reads as 5", Seq(720, 480, 1, 13, 15000), Ext(4, 8), 96, 720, 480, 6000000, 333333,
       3780, 3780, 12, 2, 2},
      {"code 9 reads as 1", Seq(352, 288, 3, 9, 100), Ext(5, 10), 96, 352, 288, 40000, 417083, 3780,
       2657, 12, 1, 1},
      {"variable bit rate", Seq(720, 576, 2, 3, 0x3FFFF), Ext(4, 8), 96, 720, 576, 0, 400000, 3780, 2545,
       12, 2, 2},
      {"size and rate extensions", Seq(1920 & 0xFFF, 1088, 3, 8, 1000), Ext(1, 4, 1, 2, 3), 96,
       1920 + (1 << 12), 1088 + (2 << 12), 1000 * 400 + (3u << 18) * 400, 166666, 3780, 2657, 12, 5, 4},
      {"rate extension wraps", Seq(720, 576, 2, 3, 0), Ext(4, 8, 0, 0, 0xFFF), 96, 720, 576,
       uint32_t(uint64_t(0xFFF) * (1 << 18) * 400), 400000, 3780, 2545, 12, 2, 2},
      {"non-intra matrix", Seq(720, 576, 2, 3, 20000, false, true), Ext(3, 6), 96, 720, 576, 8000000,
       400000, 3780, 2545, 76, 3, 3},
      {"intra matrix", Seq(720, 576, 2, 3, 20000, true, false), Ext(2, 4), 96, 720, 576, 8000000, 400000,
       3780, 2545, 76, 4, 4},
      {"both matrices", Seq(720, 576, 2, 3, 20000, true, true), Ext(4, 8), 96, 720, 576, 8000000, 400000,
       3780, 2545, 140, 2, 2},
      {"reserved profile and level", Seq(720, 576, 2, 3, 20000), Ext(7, 15), 96, 720, 576, 8000000,
       400000, 3780, 2545, 12, 0, 0},
      {"120 dpi", Seq(720, 576, 4, 3, 20000), Ext(4, 8), 120, 720, 576, 8000000, 400000, 4724, 3598, 12,
       2, 2},
      {"aspect 15 has no factor", Seq(720, 576, 15, 3, 20000), Ext(4, 8), 96, 720, 576, 8000000, 400000,
       3780, 0, 12, 2, 2},
  };
  for (const VideoCase& c : cases) {
    // Lives for one pass of the loop, so the 120 dpi row cannot affect the row after it.
    DisplayDpi dpi(c.dpi);
    const Bytes payload = VideoPayload(400, c.seq, c.ext);
    auto types = ProbeVideo(payload);
    ASSERT_EQ(1u, types.size()) << c.name;
    // The exact size is asserted before the fields are read, because the last check reads cbHeader
    // bytes from offset 132 of this block.
    ASSERT_EQ(132u + c.cbHeader, types[0].cbFormat) << c.name;
    auto vi = FormatAs<MPEG2VIDEOINFO>(types[0]);
    EXPECT_EQ(0, vi.hdr.rcSource.left) << c.name;
    EXPECT_EQ(LONG(c.width), vi.hdr.rcSource.right) << c.name;
    EXPECT_EQ(LONG(c.height), vi.hdr.rcSource.bottom) << c.name;
    EXPECT_EQ(LONG(c.width), vi.hdr.bmiHeader.biWidth) << c.name;
    EXPECT_EQ(LONG(c.height), vi.hdr.bmiHeader.biHeight) << c.name;
    EXPECT_EQ(c.bitRate, vi.hdr.dwBitRate) << c.name;
    EXPECT_EQ(c.frame, vi.hdr.AvgTimePerFrame) << c.name;
    EXPECT_EQ(c.xPels, vi.hdr.bmiHeader.biXPelsPerMeter) << c.name;
    EXPECT_EQ(c.yPels, vi.hdr.bmiHeader.biYPelsPerMeter) << c.name;
    EXPECT_EQ(c.cbHeader, vi.cbSequenceHeader) << c.name;
    EXPECT_EQ(c.profile, vi.dwProfile) << c.name;
    EXPECT_EQ(c.level, vi.dwLevel) << c.name;
    // The aspect ratio is expressed only through the pels-per-metre pair, so the dedicated aspect
    // fields must stay zero.
    EXPECT_EQ(0u, vi.hdr.dwPictAspectRatioX) << c.name;
    EXPECT_EQ(0u, vi.hdr.dwPictAspectRatioY) << c.name;
    EXPECT_EQ(0u, vi.dwFlags) << c.name;
    // The stored header is the sequence header only, without its extension.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + c.cbHeader),
              Bytes(types[0].pbFormat + 132, types[0].pbFormat + 132 + c.cbHeader))
        << c.name;
  }
}

// Each bad row spoils one property of an otherwise acceptable payload where it can. The first
// start code must be a sequence header: filler ahead of it is skipped, but a GOP or picture header
// there rejects the payload. The 200-byte minimum is inclusive.
TEST(VideoType, RejectionTable) {
  SequenceFields noMarker;
  noMarker.marker = false;
  SequenceFields zeroAspect;
  zeroAspect.aspect = 0;
  SequenceFields zeroRate;
  zeroRate.frameRate = 0;
  SequenceFields rate8;  // stays 8 (60 fps): accepted, control row
  rate8.frameRate = 8;
  ExtensionFields otherExtension;
  otherExtension.identifier = 2;  // sequence display extension
  const Bytes mpeg1 = Concat({SequenceHeader(), GopHeader(), PictureHeader(), Filler(300)});
  struct Case {
    const char* name;
    Bytes payload;
    bool accepted;
  } cases[] = {
      {"good", VideoPayload(400), true},
      {"leading bytes before the header", Concat({Filler(7), VideoPayload(400)}), true},
      {"GOP first", Concat({GopHeader(), VideoPayload(400)}), false},
      {"picture first", Concat({PictureHeader(), VideoPayload(400)}), false},
      {"199 bytes from the header", VideoPayload(199), false},
      {"200 bytes from the header", VideoPayload(200), true},
      {"MPEG-1 sequence", mpeg1, false},
      {"other extension", VideoPayload(400, {}, otherExtension), false},
      {"marker bit clear", VideoPayload(400, noMarker), false},
      {"aspect 0", VideoPayload(400, zeroAspect), false},
      {"frame rate 0", VideoPayload(400, zeroRate), false},
      {"frame rate 8", VideoPayload(400, rate8), true},
      {"empty", {}, false},
      {"three bytes", {0x00, 0x00, 0x01}, false},
  };
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    auto types = ProbeVideo(c.payload, &hr);
    // A rejection has to show twice, in the returned code and in the absence of a pin, so a
    // failure that still left a pin behind would be caught.
    EXPECT_EQ(c.accepted ? S_OK : VFW_E_UNKNOWN_FILE_TYPE, hr) << c.name;
    EXPECT_EQ(c.accepted ? 1u : 0u, types.size()) << c.name;
  }
}

TEST(VideoType, ExtensionTooCloseToTheEnd) {
  // 00 00 01 B5 with fewer than 14 bytes from it: refused, never read past.
  Bytes payload = Concat({SequenceHeader(), Filler(188), SequenceExtension()});
  // 12 bytes of header, 188 of filler and 10 of extension, which puts the extension's start code
  // at offset 200.
  ASSERT_EQ(210u, payload.size());
  // The payload is 213 bytes long, so it passes the 200-byte minimum and only the 14-byte limit on
  // the extension can reject it.
  payload.resize(200 + 13, 0x80);  // 13 bytes from the extension's start code
  HRESULT hr = S_OK;
  ProbeVideo(payload, &hr);
  EXPECT_EQ(VFW_E_UNKNOWN_FILE_TYPE, hr);
}

TEST(VideoType, TablesAreTheStandardValues) {
  // Only nine values are listed, so entries 9 to 15 are expected to be zero. Codes above 8 must
  // therefore be reduced before the lookup, or code 13 would give a zero duration.
  const REFERENCE_TIME frames[16] = {0, 417083, 416666, 400000, 333667, 333333, 200000, 166833, 166666};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frames[i], FrameDurations[i]) << i;
  const double factors[] = {1.0, 0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                            0.9375, 0.9815, 1.0255, 1.0695, 1.125, 1.1575, 1.2015};
  EXPECT_EQ(0, AspectRatios[0]);
  EXPECT_EQ(0, AspectRatios[15]);
  // Codes 0 and 15 have no factor, so factors[i] belongs to aspect code i + 1.
  for (int i = 0; i < 14; ++i) {
    // The tolerance of 1 allows for entries stored as whole numbers: 393700 x 0.6735 is 265156.95,
    // and both 265156 and 265157 pass.
    EXPECT_NEAR(393700 * factors[i], AspectRatios[i + 1], 1.0) << i + 1;
  }
}

// A match needs four bytes, the 00 00 01 prefix and the code after it. In the third row the prefix
// is the last thing in the buffer, so the search stops at offset 1 with four bytes left and
// reports nothing found.
TEST(FindStartCode, StopsAtPrefixOrEnd) {
  struct Case {
    Bytes bytes;
    bool found;
    LONG offset;
  } cases[] = {
      {{0x00, 0x00, 0x01, 0xB3, 0x00}, true, 0},
      {{0xFF, 0x00, 0x00, 0x01, 0xB5}, true, 1},
      {{0xFF, 0xFF, 0x00, 0x00, 0x01}, false, 1},
      {{0xFF, 0xFF, 0xFF}, false, 0},
      {{0x00, 0x00, 0x01, 0xB3}, true, 0},
  };
  for (const Case& c : cases) {
    // Pointer and count are both in and out arguments, and they move even when the search fails.
    const BYTE* p = c.bytes.data();
    LONG cb = LONG(c.bytes.size());
    EXPECT_EQ(c.found, FindStartCode(&p, &cb));
    EXPECT_EQ(c.offset, LONG(p - c.bytes.data()));
    // Whatever the pointer advances must come off the count, so that the two still describe the
    // rest of the same buffer.
    EXPECT_EQ(LONG(c.bytes.size()) - c.offset, cb);
  }
}

}  // namespace
}  // namespace qor_test
