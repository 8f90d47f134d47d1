// What the parser has met: every stream and private-stream-1 sub-stream,
// with or without a pin, its packets in the probe and while streaming, its
// first and latest time stamps, and the record that carries it.
#include "tests/parser/parser_harness.h"

namespace qor_test {
namespace {

const Bytes kAc3Frame = Ac3Frame(0, 30, false, 200);

Bytes Ac3Packet(uint8_t sub, uint64_t pts) { return PesPacket(0xBD, Concat({DvdAc3Header(sub), kAc3Frame}), pts); }
Bytes SubPacket(uint8_t sub, uint64_t pts) { return PesPacket(0xBD, SubpicturePayload(sub, 100), pts); }
Bytes VideoPacket(uint64_t pts) { return PesPacket(0xE0, VideoPayload(400), pts); }
// MPEG-1 video: a sequence header with no extension behind it.
Bytes Mpeg1VideoPacket(uint8_t id, uint64_t pts) {
  return PesPacket(id, Concat({SequenceHeader(), GopHeader(), VideoPictureData(300)}), pts);
}

struct Expected {
  BYTE streamId;
  BOOL bHasSubstream;
  BYTE substreamId;
  LONG kind;
  bool carried;
  LONGLONG probePackets;
  ULONGLONG firstPts;
  ULONGLONG lastPts;
};

void ExpectMet(const std::vector<CMpegPsParser::MetStream>& met, const std::vector<Expected>& expected) {
  ASSERT_EQ(met.size(), expected.size());
  for (size_t i = 0; i < met.size(); ++i) {
    SCOPED_TRACE(i);
    const SeenStream& s = met[i].seen;
    EXPECT_EQ(s.streamId, expected[i].streamId);
    EXPECT_EQ(s.bHasSubstream, expected[i].bHasSubstream);
    EXPECT_EQ(s.substreamId, expected[i].substreamId);
    EXPECT_EQ(s.order, LONG(i + 1));
    EXPECT_EQ(met[i].kind, expected[i].kind);
    EXPECT_EQ(met[i].pCarrier != nullptr, expected[i].carried);
    EXPECT_EQ(s.cProbePackets, expected[i].probePackets);
    EXPECT_EQ(s.cPackets, 0);
    EXPECT_EQ(s.bHasPts, expected[i].firstPts != 0 ? TRUE : FALSE);
    EXPECT_EQ(s.firstPts, expected[i].firstPts);
    EXPECT_EQ(s.lastPts, expected[i].lastPts);
  }
}

TEST(MetStreams, TheProbeNotesEveryStreamWithOrWithoutAPin) {
  ParserHarness h;
  const Bytes stream = Concat({PackHeader(), VideoPacket(9000), Ac3Packet(0x80, 9100), Ac3Packet(0x81, 9200),
                               SubPacket(0x21, 9300), Mpeg1VideoPacket(0xE1, 9400), Ac3Packet(0x80, 12000),
                               SubPacket(0x20, 12100), Ac3Packet(0x81, 12200), Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  // AC-3 0x81 and subpicture 0x20 are reached only by selection; the
  // MPEG-1 video has no pin at all. Padding is met too.
  ExpectMet(h.parser->MetStreams(), {{0xE0, FALSE, 0, KIND_VIDEO, true, 1, 9000, 9000},
                                     {0xBD, TRUE, 0x80, KIND_AC3, true, 2, 9100, 12000},
                                     {0xBD, TRUE, 0x81, KIND_AC3, false, 2, 9200, 12200},
                                     {0xBD, TRUE, 0x21, KIND_SUBPICTURE, true, 1, 9300, 9300},
                                     {0xE1, FALSE, 0, KIND_VIDEO, false, 1, 9400, 9400},
                                     {0xBD, TRUE, 0x20, KIND_SUBPICTURE, false, 1, 12100, 12100},
                                     {0xBE, FALSE, 0, 0, false, 1, 0, 0}});
  // A selection moves the carrier, not what was met.
  h.parser->SelectSubstream(KIND_AC3, 0x81);
  const std::vector<CMpegPsParser::MetStream> met = h.parser->MetStreams();
  ASSERT_EQ(met.size(), 7u);
  EXPECT_EQ(met[1].pCarrier, nullptr);
  ASSERT_NE(met[2].pCarrier, nullptr);
  EXPECT_EQ(met[2].pCarrier->m_kind, KIND_AC3);
}

TEST(MetStreams, StreamingCountsEveryPacketAndKeepsTheLatestStamp) {
  ParserHarness h;
  const Bytes head = Concat({PackHeader(), VideoPacket(9000), Ac3Packet(0x80, 9100), Tail()});
  ASSERT_EQ(S_OK, h.Probe(head));
  // Streaming meets a sub-stream the probe never saw, and packets without a
  // record (padding, a stream id nobody claims) are counted all the same.
  const Bytes body = Concat({PackHeader(), VideoPacket(9000), Ac3Packet(0x80, 9100), Ac3Packet(0x82, 9150),
                             PesPacket(0xBD, SubpicturePayload(0x25, 50)), Ac3Packet(0x82, 95000),
                             VideoPacket(90000), ProgramEnd()});
  h.ParseAll(body);
  h.ParseAll(body);  // read again, as after a seek back
  const std::vector<CMpegPsParser::MetStream> met = h.parser->MetStreams();
  auto find = [&](BYTE id, BYTE sub) -> const CMpegPsParser::MetStream* {
    for (const auto& m : met) {
      if (m.seen.streamId == id && m.seen.substreamId == sub) return &m;
    }
    return nullptr;
  };
  const auto* video = find(0xE0, 0);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->seen.cProbePackets, 1);
  EXPECT_EQ(video->seen.cPackets, 4);
  EXPECT_EQ(video->seen.firstPts, 9000u);
  EXPECT_EQ(video->seen.lastPts, 90000u);
  const auto* ac3b = find(0xBD, 0x82);
  ASSERT_NE(ac3b, nullptr);
  EXPECT_EQ(ac3b->seen.cProbePackets, 0);
  EXPECT_EQ(ac3b->seen.cPackets, 4);
  EXPECT_EQ(ac3b->kind, KIND_AC3);
  EXPECT_EQ(ac3b->pCarrier, nullptr);
  EXPECT_EQ(ac3b->seen.firstPts, 9150u);
  EXPECT_EQ(ac3b->seen.lastPts, 95000u);
  // A sub-stream whose packets carry no time stamp.
  const auto* sub = find(0xBD, 0x25);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->seen.cPackets, 2);
  EXPECT_FALSE(sub->seen.bHasPts);
  EXPECT_EQ(sub->kind, KIND_SUBPICTURE);
  // Padding is met: kind 0, no pin.
  const auto* padding = find(0xBE, 0);
  ASSERT_NE(padding, nullptr);
  EXPECT_EQ(padding->kind, 0);
  EXPECT_EQ(padding->pCarrier, nullptr);
}

TEST(MetStreams, AnAc3RecordWithoutSubstreamMakesPrivateStreamOneWhole) {
  ParserHarness h;
  // Raw AC-3 in private stream 1: the first payload bytes are audio.
  const Bytes stream = Concat({PackHeader(), VideoPacket(9000), PesPacket(0xBD, kAc3Frame, 9100),
                               PesPacket(0xBD, Concat({Bytes{0x55}, kAc3Frame}), 9200), Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  const std::vector<CMpegPsParser::MetStream> met = h.parser->MetStreams();
  ASSERT_EQ(met.size(), 3u);  // video, private stream 1, padding
  EXPECT_EQ(met[1].seen.streamId, 0xBD);
  EXPECT_FALSE(met[1].seen.bHasSubstream);
  EXPECT_EQ(met[1].seen.cProbePackets, 2);
  EXPECT_EQ(met[1].kind, KIND_AC3);
  EXPECT_NE(met[1].pCarrier, nullptr);
}

TEST(MetStreams, KindsOfIds) {
  struct Case {
    BYTE id;
    BOOL bSub;
    BYTE sub;
    LONG kind;
  };
  const Case cases[] = {{0xE0, FALSE, 0, KIND_VIDEO},       {0xEF, FALSE, 0, KIND_VIDEO},
                        {0xC0, FALSE, 0, KIND_MPEG_AUDIO},  {0xDF, FALSE, 0, KIND_MPEG_AUDIO},
                        {0xBD, TRUE, 0x80, KIND_AC3},       {0xBD, TRUE, 0x87, KIND_AC3},
                        {0xBD, TRUE, 0x88, KIND_DTS},       {0xBD, TRUE, 0x8F, KIND_DTS},
                        {0xBD, TRUE, 0x90, 0},              {0xBD, TRUE, 0xA0, KIND_LPCM},
                        {0xBD, TRUE, 0xA7, KIND_LPCM},      {0xBD, TRUE, 0xA8, 0},
                        {0xBD, TRUE, 0x20, KIND_SUBPICTURE}, {0xBD, TRUE, 0x3F, KIND_SUBPICTURE},
                        {0xBD, TRUE, 0x40, 0},              {0xBD, FALSE, 0, 0},
                        {0xBE, FALSE, 0, 0},                {0xBF, FALSE, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CMpegPsParser::KindOfIds(c.id, c.bSub, c.sub), c.kind) << std::hex << int(c.id) << "/" << int(c.sub);
  }
}

}  // namespace
}  // namespace qor_test
