// FindTimeStamp: the first stamped video or subpicture packet (without
// video, the first audio stream's), and the consumed counts the seek search
// resumes from.
#include "tests/parser/parser_harness.h"

namespace qor_test {
namespace {

struct Seeker {
  ParserHarness h;
  Seeker() {
    const Bytes probe = Concat({PackHeader(), PesPacket(0xE0, VideoPayload(300), 90000),
                                PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 90000),
                                PesPacket(0xBD, SubpicturePayload(0x20), 90000),
                                PesPacket(0xBD, LpcmPayload(0xA0, 0x01), 90000), Tail()});
    EXPECT_EQ(S_OK, h.Probe(probe));
    EXPECT_EQ(4u, h.factory.PinCount());
  }
  struct Result {
    BOOL found;
    LONG consumed;
    REFERENCE_TIME time;
  };
  Result Find(const Bytes& window, LONG length = -1) {
    Result r{FALSE, -1, -12345};
    r.found = h.parser->FindTimeStamp(window.data(), length < 0 ? LONG(window.size()) : length, &r.consumed,
                                      &r.time);
    return r;
  }
};

TEST(FindTimeStamp, Table) {
  const Bytes audio = PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 180000);
  const Bytes lpcm = PesPacket(0xBD, LpcmPayload(0xA0, 0x01), 180000);
  const Bytes videoNoPts = PesPacket(0xE0, VideoPictureData(50));
  const Bytes video = PesPacket(0xE0, VideoPictureData(50), 270000);
  const Bytes sub = PesPacket(0xBD, SubpicturePayload(0x20), 360000);
  const Bytes otherSub = PesPacket(0xBD, SubpicturePayload(0x25), 450000);
  const Bytes foreignVideo = PesPacket(0xE3, VideoPictureData(50), 450000);
  const Bytes pack = PackHeader();
  struct Case {
    const char* name;
    Bytes window;
    BOOL found;
    LONG consumed;
    REFERENCE_TIME time;
  } cases[] = {
      {"video", Concat({pack, audio, video, ProgramEnd()}), TRUE, LONG(pack.size() + audio.size() + video.size()),
       20000000},
      {"subpicture counts too", Concat({lpcm, sub, video, ProgramEnd()}), TRUE, LONG(lpcm.size() + sub.size()),
       30000000},
      {"unstamped video skipped", Concat({videoNoPts, video, ProgramEnd()}), TRUE,
       LONG(videoNoPts.size() + video.size()), 20000000},
      {"only audio", Concat({pack, audio, lpcm, ProgramEnd()}), FALSE,
       LONG(pack.size() + audio.size() + lpcm.size()), -12345},
      {"unselected sub-stream and unknown id", Concat({otherSub, foreignVideo, ProgramEnd()}), FALSE,
       LONG(otherSub.size() + foreignVideo.size()), -12345},
      {"video without the 4 bytes behind it", Concat({audio, video}), FALSE, LONG(audio.size()), -12345},
      {"stray bytes only", Filler(100), FALSE, 96, -12345},
      {"empty", {}, FALSE, 0, -12345},
  };
  for (const Case& c : cases) {
    Seeker s;
    auto r = s.Find(c.window);
    EXPECT_EQ(c.found, r.found) << c.name;
    EXPECT_EQ(c.consumed, r.consumed) << c.name;
    EXPECT_EQ(c.time, r.time) << c.name;
  }
}

TEST(FindTimeStamp, ResumingFromConsumedVisitsEveryStamp) {
  // The seek search calls again on the rest after each answer.
  Bytes window;
  std::vector<REFERENCE_TIME> expected;
  for (int i = 0; i < 20; ++i) {
    Append(&window, PackHeader());
    Append(&window, PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 90000 + i * 900));
    if (i % 3 == 0) {
      Append(&window, PesPacket(0xE0, VideoPictureData(200), 90000 + i * 9000));
      expected.push_back(i * 1000000);
    }
  }
  Append(&window, ProgramEnd());
  Seeker s;
  std::vector<REFERENCE_TIME> found;
  const BYTE* p = window.data();
  LONG n = LONG(window.size());
  while (n > 0) {
    LONG consumed = 0;
    REFERENCE_TIME t = 0;
    BOOL ok = s.h.parser->FindTimeStamp(p, n, &consumed, &t);
    if (ok) found.push_back(t);
    ASSERT_LE(consumed, n);
    if (consumed == 0) break;
    p += consumed;
    n -= consumed;
  }
  EXPECT_EQ(expected, found);
  EXPECT_EQ(4, n);  // the end code stays
}

// Without a video record (a radio recording, or one whose video got no pin)
// the search goes by the first audio pin's stamps, and by those alone:
// subpictures come only with subtitles, other audio streams are not the one
// the host plays first.
TEST(FindTimeStamp, WithoutVideoTheFirstAudioPinsStampsCount) {
  const Bytes mpeg1 = PesPacket(0xC1, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 180000);
  const Bytes mpeg0 = PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04), 270000);
  const Bytes ac3 = PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30)}), 360000);
  const Bytes sub = PesPacket(0xBD, SubpicturePayload(0x20), 450000);
  const Bytes video = PesPacket(0xE0, VideoPayload(300), 540000);
  const Bytes mpeg2Video = PesPacket(0xE0, Concat({SequenceHeader(), GopHeader(), PictureHeader(), Filler(200)}), 90000);
  struct Case {
    const char* name;
    Bytes probe;      // what the probe sees, after a packet stamped 90000
    Bytes window;     // what the search looks at
    LONG consumed;    // bytes of the window up to and with the packet found, or all
    REFERENCE_TIME time;
  } cases[] = {
      {"the first audio pin, not the second", Concat({mpeg1, mpeg0}), Concat({sub, mpeg0, mpeg1, ProgramEnd()}),
       LONG(sub.size() + mpeg0.size() + mpeg1.size()), 10000000},
      {"AC-3 when it is the first audio pin", Concat({sub, ac3, mpeg0}), Concat({sub, mpeg0, ac3, ProgramEnd()}),
       LONG(sub.size() + mpeg0.size() + ac3.size()), 30000000},
      {"MPEG-1 video gets no pin: audio", Concat({mpeg2Video, mpeg0}), Concat({mpeg2Video, mpeg0, ProgramEnd()}),
       LONG(mpeg2Video.size() + mpeg0.size()), 20000000},
      {"with video, audio does not count", Concat({video, mpeg0, sub}), Concat({mpeg0, sub, ProgramEnd()}),
       LONG(mpeg0.size() + sub.size()), 40000000},
      {"no audio pin: subpictures as with video",
       Concat({SystemHeader({0xC0}), PesPacket(0xC0, Filler(50), 90000), sub}), Concat({mpeg0, sub, ProgramEnd()}),
       LONG(mpeg0.size() + sub.size()), 40000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParserHarness h;
    // A private-stream packet no detector takes sets the base at 90000.
    ASSERT_EQ(S_OK, h.Probe(Concat({PackHeader(), PesPacket(0xBD, Filler(20), 90000), c.probe, Tail()})));
    LONG consumed = -1;
    REFERENCE_TIME t = -12345;
    EXPECT_TRUE(h.parser->FindTimeStamp(c.window.data(), LONG(c.window.size()), &consumed, &t));
    EXPECT_EQ(c.consumed, consumed);
    EXPECT_EQ(c.time, t);
  }
}

TEST(FindTimeStamp, DeliversNothingAndLeavesFlagsAlone) {
  Seeker s;
  const Bytes window = Concat({PesPacket(0xE0, VideoPayload(300), 90000), ProgramEnd()});
  EXPECT_TRUE(s.Find(window).found);
  EXPECT_FALSE(s.h.parser->IsVideoHeaderDelivered());
  for (size_t i = 0; i < s.h.factory.PinCount(); ++i) EXPECT_EQ(0u, s.h.factory.Pin(i)->SampleCount());
}

}  // namespace
}  // namespace qor_test
