// DTS sub-streams 0x88-0x8F of private stream 1: the core header read into
// the pin's wave format, a pin "DTS" of their own, delivery from the first
// sync word, and choices made on the AC-3 kind (a DVD lists DTS among its
// AC-3 streams) that reach the DTS pin and leave the AC-3 pin alone.
#include "tests/parser/parser_harness.h"

#include "parser/audio_media_types.h"
#include "parser/dts_header.h"

namespace qor_test {
namespace {

struct DtsHeaderCase {
  const char* name;
  DtsFields fields;
  bool ok;
  WORD channels;
  DWORD rate;
  DWORD avgBytes;
};

TEST(DtsHeader, Table) {
  auto with = [](uint8_t amode, uint8_t sfreq, uint8_t rate, uint8_t lff, uint16_t bytes) {
    DtsFields f;
    f.amode = amode;
    f.sfreq = sfreq;
    f.rate = rate;
    f.lff = lff;
    f.frameBytes = bytes;
    return f;
  };
  const DtsHeaderCase cases[] = {
      {"stereo 768 kbit/s 48 kHz", with(2, 13, 15, 0, 1024), true, 2, 48000, 96000},
      {"5.1: five channels and LFE", with(9, 13, 24, 2, 2048), true, 6, 48000, 192000},
      {"LFE flag 1", with(9, 13, 24, 1, 2048), true, 6, 48000, 192000},
      {"mono 44.1 kHz at 1411.2 kbit/s", with(0, 8, 22, 0, 1024), true, 1, 44100, 176400},
      {"seven channels", with(13, 12, 10, 0, 512), true, 7, 24000, 48000},
      {"dual mono", with(1, 3, 0, 0, 96), true, 2, 32000, 4000},
      {"open rate", with(2, 13, 29, 0, 1024), true, 2, 48000, 0},
      {"reserved sample rate 0", with(2, 0, 15, 0, 1024), false, 0, 0, 0},
      {"reserved sample rate 14", with(2, 14, 15, 0, 1024), false, 0, 0, 0},
      {"user-defined channels", with(16, 13, 15, 0, 1024), false, 0, 0, 0},
      {"invalid LFE flag", with(2, 13, 15, 3, 1024), false, 0, 0, 0},
      {"frame below 96 bytes", with(2, 13, 15, 0, 95), false, 0, 0, 0},
  };
  for (const DtsHeaderCase& c : cases) {
    const Bytes frame = DtsFrame(c.fields);
    WAVEFORMATEX f{};
    EXPECT_EQ(c.ok, ParseDtsCoreHeader(frame.data(), &f)) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(WAVE_FORMAT_DTS_DVD, f.wFormatTag) << c.name;
    EXPECT_EQ(0x2001, f.wFormatTag) << c.name;
    EXPECT_EQ(c.channels, f.nChannels) << c.name;
    EXPECT_EQ(c.rate, f.nSamplesPerSec) << c.name;
    EXPECT_EQ(c.avgBytes, f.nAvgBytesPerSec) << c.name;
    EXPECT_EQ(c.fields.frameBytes, f.nBlockAlign) << c.name;
    EXPECT_EQ(0, f.cbSize) << c.name;
  }
  Bytes swapped = DtsFrame();
  std::swap(swapped[0], swapped[1]);
  WAVEFORMATEX f{};
  EXPECT_FALSE(ParseDtsCoreHeader(swapped.data(), &f));
}

TEST(DtsHeader, FoundOnlyWithTheWholeHeaderInside) {
  const Bytes frame = DtsFrame();
  const Bytes bytes = Concat({Filler(7), frame});
  EXPECT_EQ(7, FindDtsCoreHeader(bytes.data(), LONG(bytes.size())));
  EXPECT_EQ(7, FindDtsCoreHeader(bytes.data(), 7 + kDtsCoreHeaderBytes));
  EXPECT_EQ(-1, FindDtsCoreHeader(bytes.data(), 7 + kDtsCoreHeaderBytes - 1));
  EXPECT_EQ(-1, FindDtsCoreHeader(Filler(300).data(), 300));
}

Bytes DtsPayload(uint8_t sub, const Bytes& after = DtsFrame()) {
  return Concat({DvdAc3Header(sub, 1, 1), after});
}
Bytes DtsPacket(uint8_t sub, uint64_t pts, const Bytes& after = DtsFrame()) {
  return PesPacket(0xBD, DtsPayload(sub, after), pts);
}
Bytes Ac3Packet(uint8_t sub, uint64_t pts) {
  return PesPacket(0xBD, Concat({DvdAc3Header(sub), Ac3Frame(0, 30, false, 200)}), pts);
}
Bytes Stream(std::initializer_list<Bytes> body) {
  Bytes out = AcceptedPrefix();
  for (const Bytes& b : body) Append(&out, b);
  Append(&out, Tail());
  return out;
}

struct DtsDiscoveryCase {
  const char* name;
  Bytes stream;
  std::vector<std::wstring> pins;
  BYTE dtsSubstream;  // of the DTS record; 0 for none
};

TEST(Dts, DiscoveryTable) {
  // A DTS payload whose bytes hold an AC-3 sync word and a valid code
  // behind it: still DTS, never AC-3 without a DVD header.
  const Bytes ac3Lookalike = Concat({{0x0B, 0x77, 0x12, 0x34, 0x1E, 0x40}, DtsFrame()});
  const DtsDiscoveryCase cases[] = {
      {"DTS alone", Stream({DtsPacket(0x88, 1)}), {L"DTS"}, 0x88},
      {"AC-3 and DTS", Stream({Ac3Packet(0x80, 1), DtsPacket(0x88, 2)}), {L"AC3", L"DTS"}, 0x88},
      {"two DTS: the first met keeps the pin", Stream({DtsPacket(0x8A, 1), DtsPacket(0x88, 2)}), {L"DTS"}, 0x8A},
      {"frame starting mid-packet", Stream({DtsPacket(0x89, 1, Concat({Filler(100), DtsFrame()}))}), {L"DTS"},
       0x89},
      {"AC-3 look-alike inside DTS", Stream({DtsPacket(0x88, 1, ac3Lookalike)}), {L"DTS"}, 0x88},
      {"no core sync yet, then one", Stream({DtsPacket(0x88, 1, Filler(300)), DtsPacket(0x88, 2)}), {L"DTS"}, 0x88},
      {"no core sync at all", Stream({DtsPacket(0x88, 1, Filler(300))}), {}, 0},
      {"header cut by the packet's end", Stream({PesPacket(0xBD, Concat({DvdAc3Header(0x88), {0x7F, 0xFE, 0x80, 0x01, 0xFC}}), 1)}),
       {}, 0},
  };
  for (const DtsDiscoveryCase& c : cases) {
    ParserHarness h;
    EXPECT_EQ(S_OK, h.Probe(c.stream)) << c.name;
    EXPECT_EQ(c.pins, h.factory.Names()) << c.name;
    BYTE dts = 0;
    for (const CParserStream* p : h.Chain(0xBD)) {
      if (p->m_kind == KIND_DTS) dts = p->SubstreamId();
    }
    EXPECT_EQ(c.dtsSubstream, dts) << c.name;
  }
}

TEST(Dts, ThePinOffersTheDtsTypeFromTheCoreHeader) {
  ParserHarness h;
  DtsFields f;
  f.amode = 9;
  f.lff = 1;
  f.rate = 24;
  f.frameBytes = 2048;
  ASSERT_EQ(S_OK, h.Probe(Stream({DtsPacket(0x88, 1, DtsFrame(f))})));
  const std::vector<CMediaType> types = h.Pin(L"DTS")->MediaTypes();
  ASSERT_EQ(2u, types.size());
  EXPECT_EQ(MEDIATYPE_Audio, types[0].majortype);
  EXPECT_EQ(MEDIASUBTYPE_DTS, types[0].subtype);
  EXPECT_EQ(FORMAT_WaveFormatEx, types[0].formattype);
  EXPECT_EQ(sizeof(WAVEFORMATEX), types[0].cbFormat);
  const WAVEFORMATEX wfx = FormatAs<WAVEFORMATEX>(types[0]);
  EXPECT_EQ(0x2001, wfx.wFormatTag);
  EXPECT_EQ(6, wfx.nChannels);
  EXPECT_EQ(48000u, wfx.nSamplesPerSec);
  EXPECT_EQ(192000u, wfx.nAvgBytesPerSec);
  EXPECT_EQ(2048, wfx.nBlockAlign);
  // As the other private streams, also as whole PES packets.
  EXPECT_EQ(MEDIATYPE_MPEG2_PES, types[1].majortype);
  EXPECT_EQ(MEDIASUBTYPE_DTS, types[1].subtype);
}

// The streaming path: the DTS pin gets its payloads after the private
// header, the first from its core sync word; the AC-3 pin never gets a DTS
// byte, whatever is chosen on the AC-3 kind.
TEST(Dts, ChoicesOnTheAc3KindReachTheDtsPin) {
  ParserHarness h;
  const Bytes cut = Concat({Filler(50), DtsFrame()});
  const Bytes second = Filler(400, 0x21);
  const Bytes third = Filler(300, 0x33);
  const Bytes stream = Stream({Ac3Packet(0x80, 1000), DtsPacket(0x88, 1000, cut), DtsPacket(0x89, 1000),
                               Ac3Packet(0x81, 2000), DtsPacket(0x88, 2000, second), DtsPacket(0x89, 3000, third)});
  ASSERT_EQ(S_OK, h.Probe(stream));
  BYTE ac3 = 0, lpcm = 1, sub = 1;
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &sub);
  EXPECT_EQ(0x80, ac3);  // the AC-3 pin's, while nothing was chosen
  h.ParseAll(stream);
  auto dts = h.Pin(L"DTS")->Samples();
  ASSERT_EQ(2u, dts.size());
  EXPECT_EQ(DtsFrame(), dts[0].bytes);  // from the sync word on
  EXPECT_EQ(second, dts[1].bytes);      // after the four header bytes
  const size_t ac3Samples = h.Pin(L"AC3")->SampleCount();
  EXPECT_EQ(1u, ac3Samples);

  // A DTS id chosen on the AC-3 kind: the DTS pin switches, the AC-3 pin
  // keeps 0x80, and the AC-3 choice reported is the DTS one.
  h.parser->SelectSubstream(KIND_AC3, 0x89);
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &sub);
  EXPECT_EQ(0x89, ac3);
  for (const CParserStream* p : h.Chain(0xBD)) {
    const BYTE expected = p->m_kind == KIND_AC3 ? 0x80 : 0x89;
    EXPECT_EQ(expected, p->SubstreamId()) << p->m_kind;
  }
  h.ParseAll(stream);
  dts = h.Pin(L"DTS")->Samples();
  ASSERT_EQ(4u, dts.size());
  EXPECT_EQ(Bytes(DtsFrame()), dts[2].bytes);
  EXPECT_EQ(third, dts[3].bytes);
  EXPECT_EQ(2 * ac3Samples, h.Pin(L"AC3")->SampleCount());
  for (const auto& s : h.Pin(L"AC3")->Samples()) EXPECT_EQ(0x0B, s.bytes[0]);

  // An AC-3 id chosen again: the AC-3 pin switches, the DTS pin keeps 0x89.
  h.parser->SelectSubstream(KIND_AC3, 0x81);
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &sub);
  EXPECT_EQ(0x81, ac3);
  for (const CParserStream* p : h.Chain(0xBD)) {
    const BYTE expected = p->m_kind == KIND_AC3 ? 0x81 : 0x89;
    EXPECT_EQ(expected, p->SubstreamId()) << p->m_kind;
  }
  // The DTS kind may be chosen directly too.
  h.parser->SelectSubstream(KIND_DTS, 0x88);
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &sub);
  EXPECT_EQ(0x81, ac3);
}

TEST(Dts, WithoutAnAc3PinTheAc3ChoiceIsTheDtsPins) {
  ParserHarness h;
  ASSERT_EQ(S_OK, h.Probe(Stream({DtsPacket(0x8B, 1)})));
  BYTE ac3 = 0, lpcm = 1, sub = 1;
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &sub);
  EXPECT_EQ(0x8B, ac3);
  EXPECT_EQ(0, lpcm);
  EXPECT_EQ(0, sub);
  // An AC-3 id chosen while there is no AC-3 pin changes nothing.
  h.parser->SelectSubstream(KIND_AC3, 0x80);
  h.parser->GetSelectedSubstreams(&ac3, &lpcm, &sub);
  EXPECT_EQ(0x8B, ac3);
}

}  // namespace
}  // namespace qor_test
