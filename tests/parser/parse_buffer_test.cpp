// ParseBuffer: what each pin receives, with which time, how much is
// consumed, and that leftover handling gives the same samples however the
// input is cut.
#include "tests/parser/parser_harness.h"

#include <memory>
#include <optional>
#include <random>

namespace qor_test {
namespace {

const Bytes kSeqPayload = VideoPayload(300);
const Bytes kAc3Frame = Ac3Frame(0, 30, false, 120);

// A probed parser over `body` (after a prefix the probe accepts).
struct Parsed {
  ParserHarness h;
  Bytes stream;
  explicit Parsed(std::initializer_list<Bytes> body) {
    stream = Concat({PackHeader(), PesPacket(0xE0, kSeqPayload, 1000),
                     PesPacket(0xBD, Concat({DvdAc3Header(0x80), kAc3Frame}), 1000),
                     PesPacket(0xBD, LpcmPayload(0xA0, 0x01, 40), 1000),
                     PesPacket(0xBD, SubpicturePayload(0x20, 40), 1000)});
    for (const Bytes& b : body) Append(&stream, b);
    Append(&stream, Tail());
    EXPECT_EQ(S_OK, h.Probe(stream));
    EXPECT_EQ((std::vector<std::wstring>{L"Video", L"AC3", L"LPCM", L"Subpicture"}), h.factory.Names());
  }
  CRecordingStreamSink* Pin(const wchar_t* name) { return h.Pin(name); }
};

TEST(ParseBuffer, PayloadsAfterTheirPrivateHeaders) {
  const Bytes video = VideoPictureData(100);
  const Bytes lpcm = LpcmPayload(0xA0, 0x01, 50);
  const Bytes sub = SubpicturePayload(0x20, 60);
  Parsed p({PesPacket(0xE0, video, 91000), PesPacket(0xBD, lpcm, 181000), PesPacket(0xBD, sub)});
  const LONG consumed = p.h.ParseAll(p.stream);
  EXPECT_EQ(LONG(p.stream.size() - 4), consumed);

  auto v = p.Pin(L"Video")->Samples();
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(kSeqPayload, v[0].bytes);
  EXPECT_EQ(0, v[0].time);
  EXPECT_TRUE(v[0].timeValid);
  EXPECT_EQ(video, v[1].bytes);
  EXPECT_EQ(10000000, v[1].time);

  auto l = p.Pin(L"LPCM")->Samples();
  ASSERT_EQ(2u, l.size());
  EXPECT_EQ(Bytes(lpcm.begin() + 7, lpcm.end()), l[1].bytes);
  EXPECT_EQ(20000000, l[1].time);

  auto s = p.Pin(L"Subpicture")->Samples();
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(Bytes(sub.begin() + 1, sub.end()), s[1].bytes);
  EXPECT_FALSE(s[1].timeValid);
  EXPECT_EQ(0, s[1].time);

  // Nothing is copied: every sample points into the input.
  for (const auto& sample : v) {
    EXPECT_GE(sample.pointer, p.stream.data());
    EXPECT_LE(sample.pointer + sample.bytes.size(), p.stream.data() + p.stream.size());
  }
}

TEST(ParseBuffer, VideoStartsAtTheFirstSequenceHeader) {
  ParserHarness h;
  const Bytes stream = Concat({PackHeader(), PesPacket(0xE0, VideoPictureData(80), 10),
                               PesPacket(0xE0, Concat({GopHeader(), kSeqPayload}), 20),
                               PesPacket(0xE0, kSeqPayload, 30), PesPacket(0xE0, VideoPictureData(90)),
                               PesPacket(0xE0, {0x00, 0x00, 0x01}), Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  h.ParseAll(stream);
  auto v = h.Pin(L"Video")->Samples();
  ASSERT_EQ(3u, v.size());
  EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0xB3}), Bytes(v[0].bytes.begin(), v[0].bytes.begin() + 4));
  EXPECT_EQ(h.parser->PtsToReferenceTime(30), v[0].time);
  EXPECT_TRUE(h.parser->IsVideoHeaderDelivered());
  // Afterwards every packet goes out, also one without a header and a tiny one.
  EXPECT_EQ(VideoPictureData(90), v[1].bytes);
  EXPECT_EQ((Bytes{0x00, 0x00, 0x01}), v[2].bytes);
  // A second pass: the flag stays, the earlier packets are delivered now.
  h.ParseAll(stream);
  EXPECT_EQ(8u, h.Pin(L"Video")->SampleCount());
  // Only a probe clears the flag.
  EXPECT_EQ(S_OK, h.Probe(stream));
  EXPECT_FALSE(h.parser->IsVideoHeaderDelivered());
  EXPECT_EQ(1u, h.factory.PinCount());
}

TEST(ParseBuffer, FirstAc3SampleStartsAtTheSyncWord) {
  const Bytes junkThenSync = Concat({DvdAc3Header(0x80, 2, 0x30), Filler(13), kAc3Frame});
  const Bytes second = Concat({DvdAc3Header(0x80), Filler(20), kAc3Frame});
  ParserHarness h;
  const Bytes stream = Concat({AcceptedPrefix(), PesPacket(0xBD, Concat({DvdAc3Header(0x80), Filler(30)}), 5),
                               PesPacket(0xBD, junkThenSync, 6), PesPacket(0xBD, second, 7), Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  h.ParseAll(stream);
  auto a = h.Pin(L"AC3")->Samples();
  ASSERT_EQ(2u, a.size());  // the packet without a sync word is dropped
  EXPECT_EQ(kAc3Frame, a[0].bytes);
  EXPECT_EQ(h.parser->PtsToReferenceTime(6), a[0].time);
  EXPECT_EQ(Bytes(second.begin() + 4, second.end()), a[1].bytes);
}

TEST(ParseBuffer, ByteSwappedAc3WithoutDvdHeader) {
  const Bytes swapped = Ac3Frame(0, 30, true, 100);
  ParserHarness h;
  const Bytes stream = Concat({AcceptedPrefix(), PesPacket(0xBD, Concat({{0x55, 0x66}, swapped}), 5),
                               PesPacket(0xBD, swapped, 6), Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  h.ParseAll(stream);
  auto a = h.Pin(L"AC3")->Samples();
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ(swapped, a[0].bytes);  // trimmed to the 77 0B
  EXPECT_EQ(swapped, a[1].bytes);
}

TEST(ParseBuffer, WholePacketsForPinsConnectedAsPes) {
  const Bytes lpcmPacket = PesPacket(0xBD, LpcmPayload(0xA0, 0x01, 50), 91000);
  const Bytes subPacket = PesPacket(0xBD, SubpicturePayload(0x20, 30));
  Parsed p({lpcmPacket, subPacket});
  p.Pin(L"LPCM")->SetConnectionMajorType(MEDIATYPE_MPEG2_PES);
  p.Pin(L"Subpicture")->SetConnectionMajorType(MEDIATYPE_MPEG2_PES);
  p.Pin(L"AC3")->SetConnectionMajorType(MEDIATYPE_Audio);
  p.h.parser->UpdateDeliveryModes();
  for (const CParserStream* s : p.h.Chain(0xBD)) {
    EXPECT_EQ(s->m_kind == KIND_AC3 ? FALSE : TRUE, s->WholePacket()) << s->m_kind;
  }
  p.h.ParseAll(p.stream);
  auto l = p.Pin(L"LPCM")->Samples();
  ASSERT_EQ(2u, l.size());
  EXPECT_EQ(lpcmPacket, l[1].bytes);
  EXPECT_EQ(10000000, l[1].time);
  auto s = p.Pin(L"Subpicture")->Samples();
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(subPacket, s[1].bytes);
  EXPECT_FALSE(s[1].timeValid);
  EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0xBD}), Bytes(s[0].bytes.begin(), s[0].bytes.begin() + 4));

  // Disconnected again: payloads.
  p.Pin(L"LPCM")->SetConnectionMajorType(GUID_NULL);
  p.h.parser->UpdateDeliveryModes();
  p.h.ParseAll(p.stream);
  l = p.Pin(L"LPCM")->Samples();
  ASSERT_EQ(4u, l.size());
  EXPECT_EQ(Bytes(lpcmPacket.begin() + 14 + 7, lpcmPacket.end()), l[3].bytes);
}

// A packet is taken as soon as its own bytes are there (the time-stamp
// search, by contrast, waits for the 4 bytes behind it).
TEST(ParseBuffer, ConsumedStopsAtTheFirstIncompletePacket) {
  const Bytes a = PesPacket(0xBD, SubpicturePayload(0x20, 50), 2000);
  const Bytes b = PesPacket(0xBD, SubpicturePayload(0x20, 70), 3000);
  Parsed p({});
  CRecordingStreamSink* sub = p.Pin(L"Subpicture");
  const Bytes input = Concat({PackHeader(), a, b, ProgramEnd()});
  const LONG bStart = LONG(PackHeader().size() + a.size());
  struct Case {
    LONG length;
    LONG consumed;
    size_t samples;
  } cases[] = {
      {LONG(input.size()), LONG(input.size() - 4), 2},
      {LONG(input.size() - 4), LONG(input.size() - 4), 2},  // b with nothing behind it
      {LONG(input.size() - 5), bStart, 1},                  // b lacks its last byte
      {bStart + 4, bStart, 1},
      {bStart, bStart, 1},                                  // a with nothing behind it
      {bStart - 1, LONG(PackHeader().size()), 0},           // a lacks its last byte
      {4, 0, 0},
      {5, 1, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    const size_t before = sub->SampleCount();
    LONG consumed = -1;
    EXPECT_EQ(S_OK, p.h.parser->ParseBuffer(input.data(), c.length, &consumed));
    EXPECT_EQ(c.consumed, consumed) << c.length;
    EXPECT_EQ(c.samples, sub->SampleCount() - before) << c.length;
  }
}

// The same streams in an MPEG-1 system stream and in an MPEG-2 program
// stream give the same samples with the same times: only the packs and
// packet headers differ.
TEST(ParseBuffer, Mpeg1SystemStreamGivesWhatMpeg2Gives) {
  const Bytes audio = MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 200);
  struct Packet {
    uint8_t id;
    Bytes payload;
    std::optional<uint64_t> pts;
    std::optional<uint64_t> dts;
  };
  const std::vector<Packet> packets = {
      {0xE0, kSeqPayload, 93600, 90000},
      {0xC0, audio, 91000, std::nullopt},
      {0xE0, VideoPictureData(150), std::nullopt, std::nullopt},
      {0xE0, VideoPictureData(120), 100800, 97200},
      {0xC0, audio, 93160, std::nullopt},
      {0xC0, audio, std::nullopt, std::nullopt},
  };
  auto run = [&](bool mpeg1) {
    Bytes stream = mpeg1 ? Concat({Mpeg1PackHeader(), SystemHeader({0xE0, 0xC0})})
                         : Concat({PackHeader(), SystemHeader({0xE0, 0xC0})});
    uint8_t stuffing = 0;
    for (const Packet& k : packets) {
      if (mpeg1) {
        Append(&stream, Mpeg1PackHeader());
        Mpeg1PesOptions o;
        o.pts = k.pts;
        o.dts = k.dts;
        o.stuffing = stuffing++ % 3;
        o.stdBuffer = k.id == 0xE0;
        Append(&stream, Mpeg1PesPacket(k.id, k.payload, o));
      } else {
        Append(&stream, PackHeader());
        PesOptions o;
        o.pts = k.pts;
        Append(&stream, PesPacket(k.id, k.payload, o));
      }
    }
    Append(&stream, Tail());
    auto h = std::make_unique<ParserHarness>();
    EXPECT_EQ(S_OK, h->Probe(stream));
    EXPECT_EQ((std::vector<std::wstring>{L"Video", L"Audio"}), h->factory.Names());
    EXPECT_EQ(LONG(stream.size() - 4), h->ParseAll(stream));
    return h;
  };
  const auto mpeg2 = run(false);
  const auto mpeg1 = run(true);
  for (const wchar_t* pin : {L"Video", L"Audio"}) {
    const auto expected = mpeg2->Pin(pin)->Samples();
    const auto got = mpeg1->Pin(pin)->Samples();
    ASSERT_EQ(3u, expected.size());
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(expected[i].bytes, got[i].bytes) << i;
      EXPECT_EQ(expected[i].time, got[i].time) << i;
      EXPECT_EQ(expected[i].timeValid, got[i].timeValid) << i;
    }
  }
  // The PTS gives the time, never the DTS beside it.
  EXPECT_EQ(0, mpeg1->Pin(L"Video")->Samples()[0].time);
  EXPECT_EQ(800000, mpeg1->Pin(L"Video")->Samples()[2].time);
  EXPECT_EQ(-288888, mpeg1->Pin(L"Audio")->Samples()[0].time);
}

TEST(ParseBuffer, DamagedAndForeignPacketsAreSkipped) {
  const Bytes good = SubpicturePayload(0x20, 30);
  const Bytes shortPes = {0x00, 0x00, 0x01, 0xBD, 0x00, 0x02, 0x20, 0x20};  // length 8 < 9
  Bytes headerTooLong = PesPacket(0xBD, SubpicturePayload(0x20, 10), 7);
  headerTooLong[8] = 200;  // PES_header_data_length far beyond the packet
  const Bytes lpcmTooShort = PesPacket(0xBD, {0xA0, 0x01, 0x00, 0x04});  // 4 bytes, skip is 7
  PesOptions brokenPts;
  brokenPts.pts = 90000;
  brokenPts.breakPtsMarker = true;
  const Bytes emptySubpicture = PesPacket(0xBD, {});
  Parsed p({PaddingPacket(40), PesPacket(0xC5, Filler(30), 77), PesPacket(0xBF, good), shortPes,
            PesPacket(0xBD, good, 90000 + 1000), headerTooLong, lpcmTooShort, emptySubpicture,
            PesPacket(0xBD, SubpicturePayload(0x21, 5)), PesPacket(0xBD, good, brokenPts),
            {0x00, 0x00, 0x01, 0xBB, 0x00}, PesPacket(0xBD, good, 180000 + 1000)});
  p.h.ParseAll(p.stream);
  auto s = p.Pin(L"Subpicture")->Samples();
  ASSERT_EQ(4u, s.size());
  EXPECT_EQ(10000000, s[1].time);
  EXPECT_FALSE(s[2].timeValid);  // the broken PTS counts as none
  EXPECT_EQ(20000000, s[3].time);
  for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(Bytes(good.begin() + 1, good.end()), s[i].bytes);
  EXPECT_EQ(1u, p.Pin(L"LPCM")->SampleCount());
}

TEST(ParseBuffer, InvalidHeaderCostsFourBytes) {
  // A video start code whose length field reads 0 (the next packet's
  // 00 00): too short for an optional header, so the scan steps 4 bytes
  // and finds the next packet right behind them.
  const Bytes sub = PesPacket(0xBD, SubpicturePayload(0x20, 30), 91000);
  Parsed p({Concat({{0x00, 0x00, 0x01, 0xE0}, sub})});
  p.h.ParseAll(p.stream);
  auto s = p.Pin(L"Subpicture")->Samples();
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(10000000, s[1].time);
}

// Everything a pin was handed, in order.
struct Delivery {
  size_t pin;
  Bytes bytes;
  REFERENCE_TIME time;
  BOOL valid;
  bool operator==(const Delivery& o) const {
    return pin == o.pin && bytes == o.bytes && time == o.time && valid == o.valid;
  }
};

std::vector<Delivery> Collect(const CRecordingPinFactory& factory) {
  std::vector<Delivery> out;
  for (size_t i = 0; i < factory.PinCount(); ++i) {
    for (const auto& s : factory.Pin(i)->Samples()) out.push_back({i, s.bytes, s.time, s.timeValid});
  }
  return out;
}

// A stream with every kind of packet and some damage, about 48 KiB.
Bytes MixedStream() {
  Bytes out = DvdLikeStream(32 * 1024);
  out.resize(out.size() - 4);  // its end code
  std::mt19937 rng(11);
  for (int i = 0; i < 40; ++i) {
    switch (i % 10) {
      case 0: Append(&out, PackHeader(i, uint8_t(i % 8))); break;
      case 1: Append(&out, PesPacket(0xE0, VideoPictureData(100 + rng() % 900), 200000 + i)); break;
      case 2: Append(&out, PesPacket(0xBD, Concat({DvdAc3Header(0x80), Filler(rng() % 50), kAc3Frame}))); break;
      case 3: Append(&out, {0x00, 0x00, 0x01, 0xE0, 0x00, 0x01, 0x00}); break;   // invalid
      case 4: Append(&out, PesPacket(0xBD, LpcmPayload(0xA0, 0x01, rng() % 300), 300000 + i)); break;
      case 5: Append(&out, Filler(rng() % 7)); break;                            // stray bytes
      case 6: Append(&out, PesPacket(0xBD, SubpicturePayload(0x20, rng() % 200), 400000 + i)); break;
      case 7: Append(&out, PaddingPacket(6 + rng() % 100)); break;
      case 8: Append(&out, SystemHeader({0xE0, 0xBD})); break;
      case 9: Append(&out, PesPacket(0xBD, LpcmPayload(0xA1, 0x01, 20), 5)); break;  // not selected
    }
  }
  Append(&out, ProgramEnd());
  return out;
}

// A parser probed over `stream` whose LPCM pin takes whole packets.
std::unique_ptr<ParserHarness> Prepared(const Bytes& stream) {
  auto h = std::make_unique<ParserHarness>();
  EXPECT_EQ(S_OK, h->Probe(stream));
  if (CRecordingStreamSink* lpcm = h->Pin(L"LPCM")) lpcm->SetConnectionMajorType(MEDIATYPE_MPEG2_PES);
  h->parser->UpdateDeliveryModes();
  return h;
}

// Feeds `stream` as the filter does: each call sees the unconsumed bytes
// followed by the next chunk. With `copy`, the pending bytes live in a
// buffer of exactly their size, so a read past them is caught.
void FeedInChunks(CMpegPsParser& parser, const Bytes& stream, const std::vector<size_t>& chunks, bool copy) {
  size_t consumedTotal = 0;
  size_t available = 0;
  size_t next = 0;
  while (available < stream.size()) {
    available = std::min(stream.size(), available + chunks[next++ % chunks.size()]);
    LONG consumed = -1;
    if (copy) {
      std::vector<BYTE> pending(stream.begin() + consumedTotal, stream.begin() + available);
      parser.ParseBuffer(pending.data(), LONG(pending.size()), &consumed);
    } else {
      parser.ParseBuffer(stream.data() + consumedTotal, LONG(available - consumedTotal), &consumed);
    }
    ASSERT_GE(consumed, 0);
    ASSERT_LE(size_t(consumed), available - consumedTotal);
    consumedTotal += size_t(consumed);
  }
  EXPECT_EQ(stream.size() - 4, consumedTotal);
}

TEST(ParseBufferSplit, EveryChunkSizeDeliversTheSameAsOneCall) {
  const Bytes stream = MixedStream();
  auto whole = Prepared(stream);
  EXPECT_EQ(LONG(stream.size() - 4), whole->ParseAll(stream));
  const std::vector<Delivery> expected = Collect(whole->factory);
  ASSERT_GT(expected.size(), 30u);
  for (size_t pin = 0; pin < 4; ++pin) {
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const Delivery& d) { return d.pin == pin; }))
        << "pin " << pin << " got nothing";
  }
  for (size_t size = 1; size <= 4096; ++size) {
    auto h = Prepared(stream);
    FeedInChunks(*h->parser, stream, {size}, false);
    ASSERT_EQ(expected, Collect(h->factory)) << "chunks of " << size;
  }
}

TEST(ParseBufferSplit, RandomCutsInExactBuffers) {
  const Bytes stream = MixedStream();
  auto whole = Prepared(stream);
  whole->ParseAll(stream);
  const std::vector<Delivery> expected = Collect(whole->factory);
  std::mt19937 rng(5);
  for (size_t size : {size_t(1), size_t(3), size_t(2048), size_t(65536)}) {
    auto h = Prepared(stream);
    FeedInChunks(*h->parser, stream, {size}, true);
    ASSERT_EQ(expected, Collect(h->factory)) << "chunks of " << size;
  }
  for (int round = 0; round < 50; ++round) {
    std::vector<size_t> chunks(37);
    for (auto& c : chunks) c = 1 + rng() % (round % 2 ? 64 : 5000);
    auto h = Prepared(stream);
    FeedInChunks(*h->parser, stream, chunks, true);
    ASSERT_EQ(expected, Collect(h->factory)) << "round " << round;
  }
}

TEST(ParseBufferSplit, EveryCutPointInTwoCalls) {
  // One cut at every byte position of a short stream with every kind of
  // packet, damage included.
  Bytes stream = DvdLikeStream(4096);
  stream.resize(stream.size() - 4);
  Append(&stream, Concat({{0x00, 0x00, 0x01, 0xE0, 0x00, 0x01, 0x00}, Filler(3),
                          PesPacket(0xBD, Concat({DvdAc3Header(0x80), Filler(9), kAc3Frame}), 7000),
                          PesPacket(0xBD, LpcmPayload(0xA0, 0x01, 30), 8000), PaddingPacket(20),
                          PesPacket(0xBD, SubpicturePayload(0x20, 30), 9000), ProgramEnd()}));
  auto whole = Prepared(stream);
  whole->ParseAll(stream);
  const std::vector<Delivery> expected = Collect(whole->factory);
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    auto h = Prepared(stream);
    LONG first = -1, second = -1;
    h->parser->ParseBuffer(stream.data(), LONG(cut), &first);
    ASSERT_GE(first, 0);
    h->parser->ParseBuffer(stream.data() + first, LONG(stream.size()) - first, &second);
    ASSERT_EQ(LONG(stream.size() - 4), first + second) << "cut at " << cut;
    ASSERT_EQ(expected, Collect(h->factory)) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace qor_test
