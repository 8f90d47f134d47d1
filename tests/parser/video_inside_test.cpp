// A video stream none of whose packets in the probe window begins with a
// sequence header (a plain muxer's recording, or one cut or joined
// mid-stream): the probe takes the type from the first sequence header
// inside a payload, and the first video sample starts at that header.
// Streams whose packets begin with the header are found and cut as before.
#include "tests/parser/parser_harness.h"

namespace qor_test {
namespace {

SequenceFields Width(uint16_t width) {
  SequenceFields f;
  f.width = width;
  return f;
}

// A payload with the tail of a picture, then a sequence header of the given
// width with its extension, GOP and picture.
Bytes HeaderInside(uint16_t width, size_t before = 120) {
  return Concat({VideoPictureData(before), VideoPayload(300, Width(width))});
}

TEST(VideoInside, TheProbeFindsAHeaderInsideOnlyWhenNoPacketBeginsWithOne) {
  const struct {
    const char* name;
    Bytes stream;
    DWORD width;  // of the Video pin's type, 0 for no pin
  } cases[] = {
      {"header inside the only packet", Concat({PackHeader(), PesPacket(0xE0, HeaderInside(720), 9), Tail()}), 720},
      {"a later packet beginning with one wins",
       Concat({PackHeader(), PesPacket(0xE0, HeaderInside(352), 9), PesPacket(0xE0, VideoPayload(400, Width(720)), 10),
               Tail()}),
       720},
      {"a header without its extension, then a whole one",
       Concat({PackHeader(), PesPacket(0xE0, Concat({VideoPictureData(50), SequenceHeader(Width(352))}), 9),
               PesPacket(0xE0, HeaderInside(480), 10), Tail()}),
       480},
      {"two headers in one payload, the first cut short",
       Concat({PackHeader(),
               PesPacket(0xE0, Concat({VideoPictureData(50), SequenceHeader(Width(352)), HeaderInside(640)}), 9),
               Tail()}),
       640},
      {"fewer than 200 bytes from the header on",
       Concat({PackHeader(), PesPacket(0xE0, Concat({VideoPictureData(300), VideoPayload(40)}), 9), Tail()}), 720},
      {"MPEG-1: no extension behind the header",
       Concat({PackHeader(),
               PesPacket(0xE0, Concat({VideoPictureData(50), SequenceHeader(), GopHeader(), PictureHeader(),
                                       Filler(200)}),
                         9),
               Tail()}),
       0},
      {"no header anywhere", Concat({PackHeader(), PesPacket(0xE0, VideoPictureData(400), 9), Tail()}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParserHarness h;
    EXPECT_EQ(S_OK, h.Probe(c.stream));
    EXPECT_EQ(0xE0, h.parser->FirstVideoStreamId());
    CRecordingStreamSink* video = h.Pin(L"Video");
    if (c.width == 0) {
      EXPECT_EQ(nullptr, video);
      continue;
    }
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(1u, h.factory.PinCount());
    EXPECT_EQ(LONG(c.width), FormatAs<MPEG2VIDEOINFO>(video->MediaTypes()[0]).hdr.bmiHeader.biWidth);
  }
}

TEST(VideoInside, TheFirstSampleStartsAtTheHeaderAndKeepsItsStampOnlyWhenNoPictureStartsBefore) {
  const Bytes seq = VideoPayload(300, Width(720));
  const struct {
    const char* name;
    Bytes lead;       // the bytes before the sequence header in its packet
    bool timed;       // whether the first sample keeps the packet's stamp
  } cases[] = {
      {"a picture starts before the header", VideoPictureData(150), false},
      // Found by the probe's first reading, the header being the payload's
      // first start code, and cut the same way.
      {"only the tail of a picture before the header", Filler(150), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParserHarness h;
    const Bytes stream = Concat({PackHeader(), PesPacket(0xE0, VideoPictureData(200), 10),
                                 PesPacket(0xE0, Concat({c.lead, seq}), 20), PesPacket(0xE0, VideoPictureData(90), 30),
                                 Tail()});
    ASSERT_EQ(S_OK, h.Probe(stream));
    EXPECT_FALSE(h.parser->IsVideoHeaderDelivered());
    h.ParseAll(stream);
    const auto v = h.Pin(L"Video")->Samples();
    ASSERT_EQ(2u, v.size());
    // The packet before the header is dropped; the one with it is cut there.
    EXPECT_EQ(seq, v[0].bytes);
    EXPECT_EQ(c.timed ? TRUE : FALSE, v[0].timeValid);
    if (c.timed) {
      EXPECT_EQ(h.parser->PtsToReferenceTime(20), v[0].time);
    }
    EXPECT_TRUE(h.parser->IsVideoHeaderDelivered());
    // From then on every packet goes out whole, with its stamp.
    EXPECT_EQ(VideoPictureData(90), v[1].bytes);
    EXPECT_EQ(h.parser->PtsToReferenceTime(30), v[1].time);
  }
}

// A stream found at a packet's start is cut as before, even when an earlier
// packet holds a header inside: that packet is dropped, not cut.
TEST(VideoInside, AStreamFoundAtAPacketsStartIgnoresHeadersInside) {
  ParserHarness h;
  const Bytes aligned = VideoPayload(300, Width(720));
  const Bytes stream = Concat({PackHeader(), PesPacket(0xE0, HeaderInside(720), 10), PesPacket(0xE0, aligned, 20),
                               Tail()});
  ASSERT_EQ(S_OK, h.Probe(stream));
  h.ParseAll(stream);
  const auto v = h.Pin(L"Video")->Samples();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(aligned, v[0].bytes);
}

}  // namespace
}  // namespace qor_test
