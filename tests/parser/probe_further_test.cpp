// The probe reading on beyond its window for the first sequence header of a
// video stream it met there without one: when it wants to, how far, what the
// pin is made from, and the same outcome however the bytes beyond the window
// come in (a growing input gives them in pieces that cut packets anywhere).
#include "tests/parser/parser_harness.h"

#include <algorithm>

namespace qor_test {
namespace {

const Bytes kAudio = MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 200);

// Headerless video packets (picture data only) and audio from the start,
// for at least cbUntil bytes.
Bytes HeaderlessUntil(size_t cbUntil, bool bVideo = true) {
  Bytes out = PackHeader();
  uint64_t pts = 900;
  while (out.size() < cbUntil) {
    const Bytes unit = Concat({PackHeader(), PesPacket(0xC0, kAudio, pts),
                               bVideo ? PesPacket(0xE0, VideoPictureData(2000), pts + 100) : Bytes()});
    out.insert(out.end(), unit.begin(), unit.end());
    pts += 2000;
  }
  return out;
}

struct FurtherCase {
  const char* name;
  Bytes stream;
  bool bReadsOn;              // ProbeExtension asks for more after the probe
  HRESULT verdict;            // the probe's verdict once done
  std::vector<std::wstring> pins;
};

// Reads on as the framework does, in steps of cbStep bytes; the verdict.
HRESULT ReadOn(ParserHarness& h, const Bytes& stream, LONGLONG cbStep) {
  CTestByteSource source(stream);
  HRESULT hr = S_OK;
  LONGLONG llUpTo = CMpegPsParser::kProbeWindow;
  for (BOOL bDone = FALSE; !bDone;) {
    llUpTo = std::min<LONGLONG>(llUpTo + cbStep, LONGLONG(stream.size()));
    hr = h.parser->ProbeFurther(&source, llUpTo, &bDone);
    if (llUpTo == LONGLONG(stream.size())) break;
  }
  return hr;
}

TEST(ProbeFurther, ReadsOnOnlyForVideoWithoutHeader) {
  const size_t kBeyond = size_t(CMpegPsParser::kProbeWindow) + 40000;
  const FurtherCase cases[] = {
      {"header beyond the window",
       Concat({HeaderlessUntil(kBeyond), PesPacket(0xE0, VideoPayload(400), 5), Tail()}), true, S_OK,
       {L"Audio", L"Video"}},
      {"header inside a payload beyond the window",
       Concat({HeaderlessUntil(kBeyond), PesPacket(0xE0, Concat({Bytes(37, 0x55), VideoPayload(400)}), 5), Tail()}),
       true, S_OK, {L"Audio", L"Video"}},
      {"video listed as 0xB9, AC-3 alone in the window, video beyond it",
       Concat({PackHeader(), SystemHeader({0xB9, 0xBD}),
               PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30)}), 900),
               PesPacket(0xBE, Bytes(60000, 0xFF)), PesPacket(0xBE, Bytes(60000, 0xFF)),
               PesPacket(0xBE, Bytes(60000, 0xFF)), PesPacket(0xBE, Bytes(60000, 0xFF)),
               PesPacket(0xBE, Bytes(60000, 0xFF)),
               PesPacket(0xE0, VideoPayload(400), 5), Tail()}),
       true, S_OK, {L"AC3", L"Video"}},
      {"no header within the file", Concat({HeaderlessUntil(kBeyond), Tail()}), true, S_OK, {L"Audio"}},
      {"header in the window", Concat({PackHeader(), PesPacket(0xE0, VideoPayload(400), 5), Tail()}), false,
       S_OK, {L"Video"}},
      {"no video at all", Concat({HeaderlessUntil(kBeyond, false), Tail()}), false, S_OK, {L"Audio"}},
  };
  for (const FurtherCase& c : cases) {
    for (LONGLONG cbStep : {LONGLONG(1009), LONGLONG(4099), LONGLONG(65536), LONGLONG(1) << 30}) {
      SCOPED_TRACE(std::string(c.name) + ", steps of " + std::to_string(cbStep));
      ParserHarness h;
      const HRESULT hrProbe = h.Probe(c.stream);
      EXPECT_EQ(c.bReadsOn ? CMpegPsParser::kVideoHeaderSearch : 0, h.parser->ProbeExtension());
      const HRESULT hr = c.bReadsOn ? ReadOn(h, c.stream, cbStep) : hrProbe;
      EXPECT_EQ(c.verdict, hr);
      EXPECT_EQ(c.pins, h.factory.Names());
      // Not found in a file shorter than the bound: it would read on, were
      // the file to grow (the framework's wait decides).
      const bool bFound = std::count(c.pins.begin(), c.pins.end(), std::wstring(L"Video")) > 0;
      EXPECT_EQ(c.bReadsOn && !bFound ? CMpegPsParser::kVideoHeaderSearch : 0, h.parser->ProbeExtension());
    }
  }
}

// The bound: a header past the first kVideoHeaderSearch bytes is not looked for.
TEST(ProbeFurther, StopsAtTheBound) {
  const Bytes stream = Concat({HeaderlessUntil(size_t(CMpegPsParser::kVideoHeaderSearch) + 1000),
                               PesPacket(0xE0, VideoPayload(400), 5), Tail()});
  ParserHarness h;
  ASSERT_EQ(S_OK, h.Probe(stream));
  CTestByteSource source(stream);
  BOOL bDone = FALSE;
  EXPECT_EQ(S_OK, h.parser->ProbeFurther(&source, LONGLONG(stream.size()), &bDone));
  EXPECT_TRUE(bDone);
  EXPECT_EQ(std::vector<std::wstring>{L"Audio"}, h.factory.Names());
}

}  // namespace
}  // namespace qor_test
