// The probe: acceptance rules, its window limits, and how it reports a
// failing source.
#include "tests/parser/parser_harness.h"

#include <limits>

namespace qor_test {
namespace {

// A payload from which the parser can make a video pin, unlike VideoPictureData, whose packets are
// refused one until a better packet comes.
const Bytes kVideo = VideoPayload(400);
const Bytes kAudio = MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 200);

// The ids and the pins are expected separately, because a stream id can be noted without a pin
// being made and a pin can exist in a rejected stream. An id of 0 means that none of that kind was
// noted. The pins are compared in the order of their creation.
struct AcceptCase {
  const char* name;
  Bytes stream;
  HRESULT expected;
  BYTE firstAudio;
  BYTE firstVideo;
  std::vector<std::wstring> pins;
};

// Acceptance takes both a time stamp and an audio or video stream id. A stamped private stream
// alone fails although its AC3 pin is made, while the same packet passes once a system header
// lists 0xE0. The ids 0xB8 and 0xB9 in a system header are not taken as first ids: with 0xB8, 0xB9
// and 0xC3 listed, the first audio is 0xC3 and the first video stays 0.
TEST(Probe, AcceptanceTable) {
  const AcceptCase cases[] = {
      {"video with pts", Concat({PackHeader(), PesPacket(0xE0, kVideo, 900), Tail()}), S_OK, 0, 0xE0,
       {L"Video"}},
      {"audio with pts", Concat({PackHeader(), PesPacket(0xC0, kAudio, 900), Tail()}), S_OK, 0xC0, 0,
       {L"Audio"}},
      {"no pts anywhere", Concat({PackHeader(), PesPacket(0xE0, kVideo), Tail()}),
       VFW_E_TYPE_NOT_ACCEPTED, 0, 0xE0, {L"Video"}},
      {"private stream only",
       Concat({PackHeader(), PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30)}), 900), Tail()}),
       VFW_E_TYPE_NOT_ACCEPTED, 0, 0, {L"AC3"}},
      {"system header names the video",
       Concat({PackHeader(), SystemHeader({0xBD, 0xE0}),
               PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30)}), 900), Tail()}),
       S_OK, 0, 0xE0, {L"AC3"}},
      {"system header audio and wildcards",
       Concat({PackHeader(), SystemHeader({0xB8, 0xB9, 0xC3}), PesPacket(0xBF, Bytes(10, 0x80)),
               PesPacket(0xBD, SubpicturePayload(0x21), 5), Tail()}),
       S_OK, 0xC3, 0, {L"Subpicture"}},
      {"refused packets still count as ids",
       Concat({PackHeader(), PesPacket(0xE2, VideoPictureData(300), 5),
               PesPacket(0xC1, MpegAudioFrame(0xFF, 0xF5, 0xB4, 0x04), 5), Tail()}),
       S_OK, 0xC1, 0xE2, {}},
      {"first ids win",
       Concat({PackHeader(), PesPacket(0xC2, kAudio, 1), PesPacket(0xC0, kAudio, 2),
               PesPacket(0xE1, kVideo, 3), PesPacket(0xE0, kVideo, 4), Tail()}),
       S_OK, 0xC2, 0xE1, {L"Audio", L"Audio", L"Video", L"Video"}},
      {"two audio streams, two pins",
       Concat({PackHeader(), PesPacket(0xC0, kAudio, 1), PesPacket(0xC1, kAudio, 2), Tail()}), S_OK,
       0xC0, 0, {L"Audio", L"Audio"}},
      {"stamp only on padding-free private stream",
       Concat({PackHeader(), PesPacket(0xBD, SubpicturePayload(0x20), 7), PesPacket(0xE0, kVideo),
               Tail()}),
       S_OK, 0, 0xE0, {L"Subpicture", L"Video"}},
  };
  for (const AcceptCase& c : cases) {
    // A new parser and factory for each row, since first ids, base time and pins stay behind after
    // a probe.
    ParserHarness h;
    EXPECT_EQ(c.expected, h.Probe(c.stream)) << c.name;
    EXPECT_EQ(c.firstAudio, h.parser->FirstAudioStreamId()) << c.name;
    EXPECT_EQ(c.firstVideo, h.parser->FirstVideoStreamId()) << c.name;
    EXPECT_EQ(c.pins, h.factory.Names()) << c.name;
  }
}

TEST(Probe, BasePtsIsTheFirstStampInFileOrder) {
  ParserHarness h;
  // The stamps fall from packet to packet, so a parser that took the smallest one, or the first
  // one of a video stream, would end with another base than 5000.
  const Bytes stream = Concat({PackHeader(), PesPacket(0xBD, SubpicturePayload(0x20), 5000),
                               PesPacket(0xE0, kVideo, 3000), PesPacket(0xE0, kVideo, 1000), Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  EXPECT_TRUE(h.parser->IsBaseSet());
  EXPECT_EQ(5000u, h.parser->BasePts());
  // Times before the base are negative: 3000 - 5000 is -2000 ticks of the 90 kHz clock, or
  // -222222.2 units of 100 ns, cut towards zero.
  EXPECT_EQ(-222222, h.parser->PtsToReferenceTime(3000));
}

TEST(Probe, InputShorterThanTheTailIsReadButNotScanned) {
  Bytes stream = Concat({PesPacket(0xE0, Bytes(20, 0x80), 10), PesPacket(0xC0, kAudio.size() > 80 ?
                         Bytes(kAudio.begin(), kAudio.begin() + 80) : kAudio, 10)});
  // The packets take 34 and 94 bytes, 128 together, so this adds 11 filler bytes and cuts nothing.
  // The input ends one byte short of the 140-byte tail with two complete stamped packets in it.
  stream.resize(139, 0xFF);
  ParserHarness h;
  CTestByteSource source(stream);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, h.parser->Probe(&source));
  EXPECT_EQ(1u, source.m_readPositions.size());
  EXPECT_EQ(139, source.m_lastReadCount);
  EXPECT_EQ(0u, h.factory.PinCount());
  // Both packets carry the stamp 10, so an unset base shows that neither was looked at.
  EXPECT_FALSE(h.parser->IsBaseSet());
}

// Puts `packet` so that its first byte is at `offset`, after padding packets.
Bytes PacketAt(size_t offset, const Bytes& packet, size_t total) {
  // The pack header comes first, so offset must not be smaller than its length; otherwise the loop
  // is skipped and the packet lands too late.
  Bytes out = PackHeader();
  while (out.size() < offset) {
    size_t gap = offset - out.size();
    // A padding packet needs 6 bytes for its start code and length. A gap of 60003, for example,
    // is filled by one packet of 60000 bytes and then 3 stray bytes.
    if (gap < 6) {
      out.insert(out.end(), gap, 0xFF);  // stray bytes are stepped over
    } else {
      Append(&out, PaddingPacket(std::min<size_t>(gap, 60000)));
    }
  }
  Append(&out, packet);
  while (out.size() < total) Append(&out, PaddingPacket(std::min<size_t>(total - out.size() + 6, 60000)));
  // The closing filler is asked for 6 bytes more than are missing, so that even a gap of one byte
  // gets a whole packet. The result can therefore run a few bytes past total, but is not shorter.
  return out;
}

TEST(Probe, TailOfTheWindowIsNotExamined) {
  const Bytes audio = PesPacket(0xC0, kAudio, 77);  // 214 bytes
  struct Case {
    size_t offset;
    bool found;
  } cases[] = {
      // The packet and 4 bytes behind it must fit; and at least 140 bytes
      // must remain at its start.
      {0x40000 - audio.size() - 4, true},
      {0x40000 - audio.size() - 3, false},
      {0x40000 - 140, false},
      {0x40000 + 100, false},
  };
  for (const Case& c : cases) {
    ParserHarness h;
    // The input goes on 4096 bytes past the window, so the packet is complete in all four rows and
    // only the window's limit can hide it. In the first row it starts at 261926 and ends at
    // 262140, leaving exactly the 4 bytes needed.
    Bytes stream = PacketAt(c.offset, audio, 0x40000 + 4096);
    // The fourth byte of a start code is the stream id; this confirms the placement before the
    // verdict is judged.
    ASSERT_EQ(0xC0, stream[c.offset + 3]);
    EXPECT_EQ(c.found ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, h.Probe(stream)) << c.offset;
    EXPECT_EQ(c.found ? 1u : 0u, h.factory.PinCount()) << c.offset;
  }
}

TEST(Probe, ReadsAtMostTheWindow) {
  ParserHarness h;
  CTestByteSource source(PacketAt(1000, PesPacket(0xE0, kVideo, 1), 0x50000));
  EXPECT_EQ(S_OK, h.parser->Probe(&source));
  EXPECT_EQ(1u, source.m_readPositions.size());
  EXPECT_EQ(0x40000, source.m_lastReadCount);
}

TEST(Probe, SourceFailuresComeBackUnchanged) {
  const Bytes stream = Concat({PackHeader(), PesPacket(0xE0, kVideo, 1), Tail()});
  // S_FALSE and 0x00040237 are success codes by their sign, so a probe that only tested for FAILED
  // would carry on with them. Anything but S_OK has to stop it.
  for (HRESULT hr : {S_FALSE, HRESULT(0x00040237), E_FAIL, E_UNEXPECTED}) {
    ParserHarness h;
    CTestByteSource source(stream);
    source.m_hrLength = hr;
    EXPECT_EQ(hr, h.parser->Probe(&source));
    EXPECT_EQ(0u, source.m_readPositions.size());
    EXPECT_EQ(0u, h.factory.PinCount());
    // Still the value from before a probe: the scan that makes the duration unknown was not
    // reached.
    EXPECT_EQ(0, h.parser->GetDuration());
  }
  for (HRESULT hr : {S_FALSE, E_FAIL}) {
    ParserHarness h;
    CTestByteSource source(stream);
    // Here the length is answered and the read itself fails, which must stop the probe before a
    // pin is made.
    source.m_hrRead = hr;
    EXPECT_EQ(hr, h.parser->Probe(&source));
    EXPECT_EQ(0u, h.factory.PinCount());
  }
}

TEST(Probe, DurationIsUnknownOnceScanned) {
  ParserHarness h;
  EXPECT_EQ(0, h.parser->GetDuration());
  // The 500 bytes are longer than the tail, so they are scanned, and the duration changes even
  // though the verdict is a rejection.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, h.Probe(Bytes(500, 0xFF)));
  EXPECT_EQ(std::numeric_limits<REFERENCE_TIME>::max(), h.parser->GetDuration());
}

TEST(Probe, PackHeadersAreSkippedByTheirOwnForm) {
  // An MPEG-1 pack header is 12 bytes; read as an MPEG-2 one its "stuffing
  // length" would come from a byte of what follows and could swallow the
  // next start code.
  const Bytes video = PesPacket(0xE0, kVideo, 5);
  Mpeg1PesOptions stamped;
  stamped.pts = 5;
  // The decoding stamp differs from the presentation stamp, so taking the wrong one would give a
  // base of 2 instead of 5.
  stamped.dts = 2;
  // The buffer field stands before the stamps in an MPEG-1 packet header and has to be stepped
  // over to reach them.
  stamped.stdBuffer = true;
  const Bytes mpeg1Video = Mpeg1PesPacket(0xE0, kVideo, stamped);
  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"mpeg-1 pack, packet at once", Concat({Mpeg1PackHeader(), video, Tail()})},
      {"mpeg-1 pack, stray bytes", Concat({Mpeg1PackHeader(), {0xFF, 0xF8}, video, Tail()})},
      {"mpeg-1 pack and packet", Concat({Mpeg1PackHeader(), SystemHeader({0xE0}), mpeg1Video, Tail()})},
      {"mpeg-2 pack, stuffing honoured", Concat({PackHeader(0, 5), video, Tail()})},
      {"mpeg-1 packs in a row", Concat({Mpeg1PackHeader(), Mpeg1PackHeader(90), mpeg1Video, Tail()})},
  };
  // In the first row, skipping 14 bytes instead of 12 would drop the two zero bytes that open the
  // video's start code, and the only packet with a stamp would be missed.
  for (const Case& c : cases) {
    ParserHarness h;
    EXPECT_EQ(S_OK, h.Probe(c.stream)) << c.name;
    EXPECT_EQ(std::vector<std::wstring>{L"Video"}, h.factory.Names()) << c.name;
    EXPECT_EQ(5u, h.parser->BasePts()) << c.name;
  }
}

TEST(Probe, InvalidHeadersAreSteppedOver) {
  ParserHarness h;
  Bytes badSystem = SystemHeader({0xE0});
  badSystem[6] = 0;  // broken marker: not a system header
  // A length of 2 makes a packet of 8 bytes, one less than the 9 fixed bytes of an MPEG-2 packet
  // header, so the header length byte is not there.
  const Bytes shortPes = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x81, 0x80};
  // The good audio packet comes last, so its pin proves that the scan found its way past both
  // broken headers.
  Bytes stream = Concat({PackHeader(), badSystem, shortPes, PesPacket(0xC0, kAudio, 5), Tail()});
  EXPECT_EQ(S_OK, h.Probe(stream));
  // The broken system header's 0xE0 entry is not taken; the short packet's id is.
  EXPECT_EQ(0, h.parser->FirstVideoStreamId());
  EXPECT_EQ(std::vector<std::wstring>{L"Audio"}, h.factory.Names());
}

TEST(Probe, DamagedPacketContributesNothing) {
  // PES_header_data_length larger than the packet: no payload to offer.
  Bytes damaged = PesPacket(0xE0, kVideo, 5);
  damaged[8] = 0xFF;
  damaged[4] = 0x00;
  damaged[5] = 0x40;  // packet of 70 bytes, header of 264
  // Cut to the length just written, so that the next start code follows where the packet says it
  // ends and only the header length is wrong.
  damaged.resize(70);
  ParserHarness h;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, h.Probe(Concat({PackHeader(), damaged, Tail()})));
  // The stamp 5 is still in the packet's bytes, but it must not become the base.
  EXPECT_FALSE(h.parser->IsBaseSet());
  EXPECT_EQ(0u, h.factory.PinCount());
}

TEST(Probe, RejectedStreamIsRetriedAtItsNextPacket) {
  ParserHarness h;
  const Bytes stream = Concat({PackHeader(), PesPacket(0xE0, VideoPictureData(300), 5),
                               PesPacket(0xE0, VideoPayload(150), 6), PesPacket(0xE0, kVideo, 7),
                               PesPacket(0xE0, kVideo, 8), Tail()});
  EXPECT_EQ(S_OK, h.Probe(stream));
  // Exactly one name: the refused first packet does not rule the stream out, and the packets after
  // the pin's creation do not add a second one.
  EXPECT_EQ(std::vector<std::wstring>{L"Video"}, h.factory.Names());
}

TEST(Probe, AllocatorRequirements) {
  ParserHarness h;
  LONG size = 0, count = 0;
  // Asked without a probe, so the answer does not depend on a stream: 16 buffers of 64 KiB, 1 MiB
  // in all.
  h.parser->GetAllocatorRequirements(&size, &count);
  EXPECT_EQ(65536, size);
  EXPECT_EQ(16, count);
}

}  // namespace
}  // namespace qor_test
