// Private stream 1: one record and pin per kind, selection of sub-streams,
// AC-3 without the DVD header, forced streams, and a failing pin factory.
#include "tests/parser/parser_harness.h"

#include <tuple>

#include "parser/audio_media_types.h"

namespace qor_test {
namespace {

// Ac3Packet puts this frame behind a DVD header, while other tests send it bare, which yields an
// AC-3 record with no sub-stream id.
const Bytes kAc3Frame = Ac3Frame(0, 30, false, 200);

Bytes Ac3Packet(uint8_t sub, uint64_t pts) {
  return PesPacket(0xBD, Concat({DvdAc3Header(sub), kAc3Frame}), pts);
}
Bytes LpcmPacket(uint8_t sub, uint64_t pts) { return PesPacket(0xBD, LpcmPayload(sub, 0x01, 100), pts); }
Bytes SubPacket(uint8_t sub, uint64_t pts) { return PesPacket(0xBD, SubpicturePayload(sub, 100), pts); }

// A stream accepted by the probe whose private packets are `body`.
Bytes Stream(std::initializer_list<Bytes> body) {
  // The prefix alone satisfies the probe, since it carries a video id and a stamp. Its video
  // packet makes no pin, so the pin lists expected below name only what `body` adds.
  Bytes out = AcceptedPrefix();
  for (const Bytes& b : body) Append(&out, b);
  Append(&out, Tail());
  return out;
}

// A zero means that no sub-stream of that kind is selected. A bare AC-3 record also reports zero,
// because it has no sub-stream id.
struct Selected {
  BYTE ac3, lpcm, sub;
  bool operator==(const Selected& o) const { return ac3 == o.ac3 && lpcm == o.lpcm && sub == o.sub; }
};
std::ostream& operator<<(std::ostream& os, const Selected& s) {
  return os << std::hex << int(s.ac3) << "/" << int(s.lpcm) << "/" << int(s.sub);
}

Selected GetSelected(CMpegPsParser& parser) {
  // The non-zero start values make an untouched output show up as a mismatch where a case expects
  // 0.
  Selected s{1, 1, 1};
  parser.GetSelectedSubstreams(&s.ac3, &s.lpcm, &s.sub);
  return s;
}

struct DiscoveryCase {
  const char* name;
  Bytes stream;
  std::vector<std::wstring> pins;
  Selected selected;
};

TEST(PrivateStream, DiscoveryTable) {
  // Each kind keeps the id of its first packet, so 0x81 followed by 0x80 leaves 0x81 selected and
  // still makes one pin. A bare AC-3 frame takes the whole of 0xBD: later LPCM and subpicture
  // packets then get no pin. The same happens when an LPCM-like header starting with 0xA0 is
  // followed by an AC-3 frame, as the AC-3 test prevails over the sub-stream byte.
  const DiscoveryCase cases[] = {
      {"nothing", Stream({}), {}, {0, 0, 0}},
      {"one of each", Stream({Ac3Packet(0x80, 1), LpcmPacket(0xA1, 2), SubPacket(0x22, 3)}),
       {L"AC3", L"LPCM", L"Subpicture"}, {0x80, 0xA1, 0x22}},
      {"first sub-stream of a kind wins",
       Stream({Ac3Packet(0x81, 1), Ac3Packet(0x80, 2), SubPacket(0x3F, 3), SubPacket(0x20, 4)}),
       {L"AC3", L"Subpicture"}, {0x81, 0, 0x3F}},
      {"AC-3 without DVD header claims the stream id",
       Stream({PesPacket(0xBD, kAc3Frame, 1), LpcmPacket(0xA0, 2), SubPacket(0x20, 3)}),
       {L"AC3"}, {0, 0, 0}},
      {"LPCM bytes that look like AC-3 are taken for AC-3",
       Stream({PesPacket(0xBD, Concat({{0xA0, 0x01, 0x00, 0x04, 0x00, 0x01, 0x80}, Ac3Frame(0, 8)}), 1),
               SubPacket(0x20, 2)}),
       {L"AC3"}, {0, 0, 0}},
      {"unknown sub-stream bytes are ignored",
       Stream({PesPacket(0xBD, Concat({{0x90}, Filler(100)}), 1), PesPacket(0xBD, {0x40, 0x80, 0x81}, 2)}),
       {}, {0, 0, 0}},
  };
  for (const DiscoveryCase& c : cases) {
    ParserHarness h;
    ASSERT_EQ(S_OK, h.Probe(c.stream)) << c.name;
    // Pins are compared in creation order, which follows the packets' order in the stream.
    EXPECT_EQ(c.pins, h.factory.Names()) << c.name;
    EXPECT_EQ(c.selected, GetSelected(*h.parser)) << c.name;
  }
}

TEST(PrivateStream, RecordFields) {
  ParserHarness h;
  ASSERT_EQ(S_OK, h.Probe(Stream({Ac3Packet(0x80, 1), LpcmPacket(0xA1, 2), SubPacket(0x22, 3),
                                  PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 4)})));
  // New records go to the head of the chain, so it runs opposite to packet order. The size
  // assertion must come before the loop that indexes three entries.
  auto chain = h.Chain(0xBD);
  ASSERT_EQ(3u, chain.size());
  struct Expect {
    // `skip` counts the bytes dropped ahead of the data. For a subpicture that is the sub-stream
    // id alone, while AC-3 and LPCM have further header bytes, making 4 and 7 in all.
    LONG kind;
    BYTE sub;
    LONG skip;
  } expect[] = {{KIND_SUBPICTURE, 0x22, 1}, {KIND_LPCM, 0xA1, 7}, {KIND_AC3, 0x80, 4}};  // newest first
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expect[i].kind, chain[i]->m_kind);
    EXPECT_EQ(0xBD, chain[i]->m_streamId);
    EXPECT_TRUE(chain[i]->m_bHasSubstream);
    EXPECT_EQ(expect[i].sub, chain[i]->SubstreamId());
    EXPECT_EQ(expect[i].skip, chain[i]->m_cbPayloadSkip);
    EXPECT_FALSE(chain[i]->WholePacket());
    EXPECT_NE(nullptr, chain[i]->m_pSink);
  }
  // MPEG audio has a stream id of its own, so its payload starts without a sub-stream byte and
  // nothing is skipped.
  auto audio = h.Chain(0xC0);
  ASSERT_EQ(1u, audio.size());
  EXPECT_EQ(KIND_MPEG_AUDIO, audio[0]->m_kind);
  EXPECT_FALSE(audio[0]->m_bHasSubstream);
  EXPECT_EQ(0, audio[0]->m_cbPayloadSkip);
}

TEST(PrivateStream, SelectionSwitchesWhatReachesThePin) {
  ParserHarness h;
  // The last packet's first payload byte is 0xFF, which no sub-stream uses.
  const Bytes stream = Stream({Ac3Packet(0x80, 1000), Ac3Packet(0x81, 2000), SubPacket(0x20, 3000),
                               SubPacket(0x21, 4000), PesPacket(0xBD, Concat({{0xFF}, Filler(40)}), 5000)});
  ASSERT_EQ(S_OK, h.Probe(stream));
  // Four valid sub-streams give only two pins: 0x81 and 0x21 share the pin of the kind already
  // found.
  ASSERT_EQ(2u, h.factory.PinCount());
  CRecordingStreamSink* ac3 = h.Pin(L"AC3");
  CRecordingStreamSink* sub = h.Pin(L"Subpicture");

  h.ParseAll(stream);
  // Of the two AC-3 packets only the one for 0x80 arrives, and of the two subpictures only the one
  // for 0x20.
  ASSERT_EQ(1u, ac3->SampleCount());
  ASSERT_EQ(1u, sub->SampleCount());

  h.parser->SelectSubstream(KIND_AC3, 0x81);
  h.parser->SelectSubstream(KIND_SUBPICTURE, 255);
  h.parser->SelectSubstream(KIND_LPCM, 0xA3);  // no LPCM record: nothing changes
  EXPECT_EQ((Selected{0x81, 0, 255}), GetSelected(*h.parser));
  // The same bytes are parsed again, so any difference in what arrives comes from the selection
  // alone. Sample counts add up over both passes.
  h.ParseAll(stream);
  auto samples = ac3->Samples();
  ASSERT_EQ(2u, samples.size());
  // The second pass delivered the 0x81 packet, stamped 2000 ticks.
  EXPECT_EQ(h.parser->PtsToReferenceTime(2000), samples[1].time);
  EXPECT_EQ(1u, sub->SampleCount());  // 255 matches nothing, not even a 0xFF byte
  // Selection changes no media type.
  EXPECT_EQ(2u, ac3->MediaTypes().size());
}

TEST(PrivateStream, SelectionLeavesRecordsWithoutSubstreamAlone) {
  ParserHarness h;
  ASSERT_EQ(S_OK, h.Probe(Stream({PesPacket(0xBD, kAc3Frame, 1)})));
  // The only AC-3 record was made from a bare frame. Selecting by kind passes over it, so its id
  // stays 0 instead of becoming 0x83.
  h.parser->SelectSubstream(KIND_AC3, 0x83);
  auto chain = h.Chain(0xBD);
  ASSERT_EQ(1u, chain.size());
  EXPECT_EQ(0, chain[0]->SubstreamId());
  EXPECT_EQ((Selected{0, 0, 0}), GetSelected(*h.parser));
}

struct ForcedCase {
  const char* name;
  Bytes stream;
  // Each tuple holds the three arguments of one AddPrivateStream call, in order.
  std::vector<std::tuple<LONG, BYTE, BYTE>> calls;
  std::vector<std::wstring> pins;
  Selected selected;
};

TEST(PrivateStream, AddPrivateStreamTable) {
  // Forced streams get fixed default ids: 0x80 for AC-3, 0xA0 for LPCM and 0x20 for subpictures. A
  // kind that was already found keeps its own id, so with 0x23 and 0x82 present only LPCM is
  // added. A bare AC-3 record blocks all three calls, and a repeated call adds nothing even when
  // its other arguments differ.
  const ForcedCase cases[] = {
      {"framework order on an empty stream", Stream({}),
       {{KIND_SUBPICTURE, 0, 0}, {KIND_AC3, 6, 48}, {KIND_LPCM, 0, 0}},
       {L"Subpicture", L"AC3", L"LPCM"}, {0x80, 0xA0, 0x20}},
      {"found kinds are not forced again", Stream({SubPacket(0x23, 1), Ac3Packet(0x82, 2)}),
       {{KIND_SUBPICTURE, 0, 0}, {KIND_AC3, 6, 48}, {KIND_LPCM, 0, 0}},
       {L"Subpicture", L"AC3", L"LPCM"}, {0x82, 0xA0, 0x23}},
      {"found default sub-stream blocks the forced one", Stream({SubPacket(0x20, 1)}),
       {{KIND_SUBPICTURE, 0, 0}}, {L"Subpicture"}, {0, 0, 0x20}},
      {"AC-3 without header blocks everything", Stream({PesPacket(0xBD, kAc3Frame, 1)}),
       {{KIND_SUBPICTURE, 0, 0}, {KIND_AC3, 6, 48}, {KIND_LPCM, 0, 0}}, {L"AC3"}, {0, 0, 0}},
      {"other kinds do nothing", Stream({}), {{KIND_VIDEO, 2, 48}, {KIND_MPEG_AUDIO, 2, 48}, {7, 0, 0}},
       {}, {0, 0, 0}},
      {"twice is once", Stream({}), {{KIND_LPCM, 0, 0}, {KIND_LPCM, 2, 48}}, {L"LPCM"}, {0, 0xA0, 0}},
  };
  for (const ForcedCase& c : cases) {
    ParserHarness h;
    // The probe has to run first, because the records it finds decide which of the forced calls
    // take effect.
    ASSERT_EQ(S_OK, h.Probe(c.stream)) << c.name;
    for (const auto& call : c.calls) {
      h.parser->AddPrivateStream(std::get<0>(call), std::get<1>(call), std::get<2>(call));
    }
    EXPECT_EQ(c.pins, h.factory.Names()) << c.name;
    EXPECT_EQ(c.selected, GetSelected(*h.parser)) << c.name;
  }
}

TEST(PrivateStream, KindSwitchedToZeroMayBeForcedAgain) {
  ParserHarness h;
  ASSERT_EQ(S_OK, h.Probe(Stream({SubPacket(0x21, 1)})));
  // Id 0 reads as "none of this kind", so the record found as 0x21 no longer blocks forcing. The
  // next call adds a second record with the default 0x20, and the first pin stays in the factory's
  // list.
  h.parser->SelectSubstream(KIND_SUBPICTURE, 0);
  h.parser->AddPrivateStream(KIND_SUBPICTURE, 0, 0);
  EXPECT_EQ((std::vector<std::wstring>{L"Subpicture", L"Subpicture"}), h.factory.Names());
  EXPECT_EQ(0x20, GetSelected(*h.parser).sub);  // the newest record answers first
}

TEST(PrivateStream, FailingPinFactoryLeavesNoRecord) {
  ParserHarness h;
  h.factory.SetFailure(E_OUTOFMEMORY);
  const Bytes stream = Stream({Ac3Packet(0x80, 1), SubPacket(0x20, 2),
                               PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 3)});
  // Acceptance depends on ids and stamps, not on pins, so the probe succeeds although no pin could
  // be made.
  EXPECT_EQ(S_OK, h.Probe(stream));
  h.parser->AddPrivateStream(KIND_LPCM, 2, 48);
  EXPECT_TRUE(h.Chain(0xBD).empty());
  EXPECT_TRUE(h.Chain(0xC0).empty());
  EXPECT_EQ((Selected{0, 0, 0}), GetSelected(*h.parser));
  // Streaming and the delivery-mode refresh find no sinkless record.
  h.parser->UpdateDeliveryModes();
  // Parsing still runs through the stream without any record to deliver to. It leaves 4 bytes
  // unconsumed, the length of the program end code that closes the stream.
  EXPECT_EQ(LONG(stream.size() - 4), h.ParseAll(stream));
  // Once the factory works again, the forced stream can be made.
  h.factory.SetFailure(S_OK);
  h.parser->AddPrivateStream(KIND_LPCM, 2, 48);
  // Only the pin made after the recovery is listed, so the failed attempts left no trace in the
  // factory either.
  EXPECT_EQ(std::vector<std::wstring>{L"LPCM"}, h.factory.Names());
}

TEST(PrivateStream, CreateStreamResults) {
  ParserHarness h;
  CMediaType mt;
  BuildSubpictureType(&mt);
  // S_OK means that a record and its pin were made, S_FALSE that an existing record stood in the
  // way.
  EXPECT_EQ(S_OK, h.parser->CreateStream(0xBD, L"Subpicture", mt, KIND_SUBPICTURE, FALSE, TRUE, 0x20, 1));
  // Refused because sub-stream 0x20 is taken, even though the kind is new. The next call fails the
  // other way round: 0x21 is free, but a subpicture record exists.
  EXPECT_EQ(S_FALSE, h.parser->CreateStream(0xBD, L"x", mt, KIND_LPCM, FALSE, TRUE, 0x20, 1));
  EXPECT_EQ(S_FALSE, h.parser->CreateStream(0xBD, L"x", mt, KIND_SUBPICTURE, FALSE, TRUE, 0x21, 1));
  EXPECT_EQ(S_OK, h.parser->CreateStream(0xBD, L"x", mt, KIND_LPCM, FALSE, TRUE, 0xA0, 7));
  // A record without a sub-stream can still join a chain that already holds records with one.
  // Afterwards AC-3 with 0x81 is refused.
  EXPECT_EQ(S_OK, h.parser->CreateStream(0xBD, L"x", mt, KIND_AC3, FALSE, FALSE, 0, 0));
  EXPECT_EQ(S_FALSE, h.parser->CreateStream(0xBD, L"x", mt, KIND_AC3, FALSE, TRUE, 0x81, 4));
  h.factory.SetFailure(E_FAIL);
  // The factory's error is passed on as it is. The final count of 3 matches the three calls that
  // returned S_OK.
  EXPECT_EQ(E_FAIL, h.parser->CreateStream(0xC0, L"x", mt, KIND_MPEG_AUDIO, FALSE, FALSE, 0, 0));
  EXPECT_EQ(3u, h.factory.PinCount());
}

}  // namespace
}  // namespace qor_test
