// Where a stream may start after a seek: the first sequence header of the
// video, the first audio frame header that a second one confirms, the
// first timed LPCM or subpicture sample; headers split between two
// samples; the time stamp kept only where it still belongs to what is
// written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/formats/entry_point_finder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes Fill(size_t n, uint8_t v = 0x55) { return Bytes(n, v); }

// An AC-3 frame of 48 kHz at 384 kbit/s (frmsizecod 28): 1536 bytes.
Bytes Ac3Frame() {
  Bytes f = Fill(1536, 0x11);
  f[0] = 0x0B;
  f[1] = 0x77;
  f[4] = 0x1C;  // fscod 0, frmsizecod 28
  return f;
}
// The same frame byte-swapped (77 0B, fscod/frmsizecod one byte later).
Bytes Ac3SwappedFrame() {
  Bytes f = Fill(1536, 0x11);
  f[0] = 0x77;
  f[1] = 0x0B;
  f[5] = 0x1C;
  return f;
}
// An MPEG-1 layer II frame, 192 kbit/s at 48 kHz: 576 bytes.
Bytes Mp2Frame() {
  Bytes f = Fill(576, 0x22);
  f[0] = 0xFF;
  f[1] = 0xFD;  // MPEG-1, layer II, no CRC
  f[2] = 0xA4;  // 192 kbit/s, 48 kHz, no padding
  f[3] = 0x04;
  return f;
}
// A DTS core frame of 1024 bytes (FSIZE 1023): sync 7F FE 80 01, then
// FTYPE SHORT CPF NBLKS FSIZE... as an encoder writes them.
Bytes DtsFrame() {
  Bytes f = Fill(1024, 0x33);
  const Bytes header = {0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3F, 0xF0, 0xB5, 0xE0, 0x01};
  std::copy(header.begin(), header.end(), f.begin());
  return f;
}
// Its bytes from `skip` on.
Bytes DtsFrameAfter(size_t skip) {
  const Bytes f = DtsFrame();
  return Bytes(f.begin() + static_cast<long>(skip), f.end());
}
const Bytes kSequence = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33};
const Bytes kPicture = {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F};

// One sample fed to the finder and what must come of it.
struct Feed {
  Bytes bytes;
  bool hasTime;
  bool found;          // the stream starts with this sample
  size_t prefix;       // bytes of earlier samples written first
  size_t offset;       // where in this sample the written bytes begin
  bool keepTime;       // its time stamp is written
};

struct FinderCase {
  const char* name;
  EntryKind kind;
  std::vector<Feed> feeds;
};

const FinderCase kCases[] = {
    {"VideoInTheMiddle", ENTRY_VIDEO_SEQUENCE,
     {{Fill(700), true, false, 0, 0, true}, {Cat({Fill(100), kSequence, kPicture}), true, true, 0, 100, true},
      {Fill(50), true, true, 0, 0, true}}},
    // The sequence header's start code split across two samples.
    {"VideoSplitHeader", ENTRY_VIDEO_SEQUENCE,
     {{Cat({Fill(30), Bytes{0x00, 0x00}}), false, false, 0, 0, true},
      {Cat({Bytes{0x01, 0xB3, 0x2D}, kPicture}), true, true, 2, 0, true}}},
    // A picture starts before the header: the packet's time stamp is that
    // picture's, which is not written.
    {"VideoPictureBeforeTheHeader", ENTRY_VIDEO_SEQUENCE,
     {{Cat({kPicture, Fill(40), kSequence, kPicture}), true, true, 0, 46, false}}},
    {"VideoNeverFound", ENTRY_VIDEO_SEQUENCE, {{Cat({kPicture, Fill(40)}), true, false, 0, 0, true}}},
    // Sync bytes in the middle of a frame are no frame unless the next
    // frame starts where the header says.
    {"Ac3ConfirmedByTheNextFrame", ENTRY_AC3_FRAME,
     {{Cat({Fill(20), Bytes{0x0B, 0x77, 0, 0, 0x1C}, Fill(30), Ac3Frame(), Ac3Frame()}), true, true, 0, 55, true}}},
    // A frame whose next header lies beyond the sample waits for the next
    // sample; once confirmed it comes out whole, before that sample, whose
    // time stamp belongs to the frame that starts in it.
    {"Ac3ConfirmedByTheNextSample", ENTRY_AC3_FRAME,
     {{Cat({Fill(300), Ac3Frame()}), true, false, 0, 0, true}, {Ac3Frame(), true, true, 1536, 0, false}}},
    // A look-alike late in a sample, undecided there, is found out by the
    // next sample, in which the stream then starts.
    {"Ac3LateLookAlike", ENTRY_AC3_FRAME,
     {{Cat({Fill(1000), Bytes{0x0B, 0x77, 0, 0, 0x1C}, Fill(500)}), true, false, 0, 0, true},
      {Cat({Fill(1100), Ac3Frame(), Ac3Frame()}), true, true, 0, 1100, true}}},
    // The header split across samples: its time stamp belongs to the next
    // frame, which starts in the second sample.
    {"Ac3SplitHeader", ENTRY_AC3_FRAME,
     {{Cat({Fill(300), Bytes{0x0B, 0x77, 0x00}}), true, false, 0, 0, true},
      {Cat({Bytes{0x00, 0x1C}, Fill(1531, 0x11), Ac3Frame()}), true, true, 3, 0, false}}},
    {"Ac3ByteSwapped", ENTRY_AC3_FRAME, {{Cat({Fill(10), Ac3SwappedFrame(), Ac3SwappedFrame()}), true, true, 0, 10, true}}},
    // DTS: a core sync word counts only where the next frame's sync word
    // follows one frame size on.
    {"DtsConfirmedByTheNextFrame", ENTRY_DTS_FRAME,
     {{Cat({Fill(20), Bytes{0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3F, 0xF0}, Fill(30), DtsFrame(), DtsFrame()}), true,
       true, 0, 58, true}}},
    // The sync word split across samples: the frame comes out whole, and
    // the second sample's stamp belongs to the next frame.
    {"DtsSplitHeader", ENTRY_DTS_FRAME,
     {{Cat({Fill(300), Bytes{0x7F, 0xFE}}), true, false, 0, 0, true},
      {Cat({DtsFrameAfter(2), DtsFrame()}), true, true, 2, 0, false}}},
    // A frame size below what the syntax allows is no frame.
    {"DtsTinyFrameIsNoHeader", ENTRY_DTS_FRAME,
     {{Cat({Bytes{0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x00, 0x10, 0x00}, Fill(100)}), true, false, 0, 0, true}}},
    {"MpegAudioConfirmed", ENTRY_MPEG_AUDIO_FRAME,
     {{Cat({Fill(11), Bytes{0xFF, 0xFD, 0xA4, 0x04}, Fill(9), Mp2Frame(), Mp2Frame()}), true, true, 0, 24, true}}},
    {"MpegAudioReservedLayerIsNoHeader", ENTRY_MPEG_AUDIO_FRAME,
     {{Cat({Bytes{0xFF, 0xF9, 0xA4, 0x04}, Fill(50)}), true, false, 0, 0, true}}},
    {"TimedSample", ENTRY_TIMED_SAMPLE,
     {{Fill(100), false, false, 0, 0, true}, {Fill(100), true, true, 0, 0, true}, {Fill(100), false, true, 0, 0, true}}},
    {"AnyStartsAnywhere", ENTRY_ANY, {{Fill(100), false, true, 0, 0, true}}},
};

class EntryPointFinderTest : public ::testing::TestWithParam<FinderCase> {};

TEST_P(EntryPointFinderTest, StartsWhereADecoderCan) {
  CEntryPointFinder finder(GetParam().kind);
  finder.Arm();
  for (size_t i = 0; i < GetParam().feeds.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    const Feed& f = GetParam().feeds[i];
    const EntryCut cut = finder.Next(f.bytes.data(), f.bytes.size(), f.hasTime);
    EXPECT_EQ(cut.found, f.found);
    if (!f.found) continue;
    EXPECT_EQ(cut.prefix.size(), f.prefix);
    EXPECT_EQ(cut.offset, f.offset);
    EXPECT_EQ(cut.keepTime, f.keepTime);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, EntryPointFinderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FinderCase>& info) { return info.param.name; });

// The bytes handed back with a split header are the header's beginning.
TEST(EntryPointFinder, ASplitHeaderComesBackWhole) {
  CEntryPointFinder finder(ENTRY_VIDEO_SEQUENCE);
  finder.Arm();
  const Bytes first = {0x47, 0x00, 0x00, 0x01};
  const Bytes second = {0xB3, 0x2D};
  EXPECT_FALSE(finder.Next(first.data(), first.size(), false).found);
  const EntryCut cut = finder.Next(second.data(), second.size(), false);
  ASSERT_TRUE(cut.found);
  EXPECT_EQ(cut.prefix, (Bytes{0x00, 0x00, 0x01}));
  // Not armed: nothing to look for.
  EXPECT_FALSE(CEntryPointFinder(ENTRY_AC3_FRAME).Armed());
  finder.Arm();
  EXPECT_TRUE(finder.Armed());
}

}  // namespace
