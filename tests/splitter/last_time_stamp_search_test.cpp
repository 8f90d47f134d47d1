// The search for the last time stamp near the end of an input: found in the
// last window, in an earlier one when the end holds no video, across a
// window boundary, and not at all beyond its reach.
#include "splitter/last_time_stamp_search.h"

#include <gtest/gtest.h>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/test_byte_source.h"
#include "tests/support/ps_builder.h"
#include "tests/support/recording_pin_factory.h"

namespace qor_test {
namespace {

constexpr uint64_t kFirstPts = 90000;

// Video packets of about 2 KiB, one every 40 ms, from kFirstPts on; then
// `audioTail` bytes of MPEG audio packets (whose stamps the search ignores).
Bytes Recording(int videoPackets, size_t audioTail, size_t firstPayload = 2000) {
  Bytes out = Concat({PackHeader(), SystemHeader({0xE0, 0xC0}), PesPacket(0xE0, VideoPayload(firstPayload), kFirstPts)});
  for (int i = 1; i < videoPackets; ++i) {
    Append(&out, Concat({PackHeader(), PesPacket(0xE0, VideoPictureData(2000), kFirstPts + 3600u * unsigned(i))}));
  }
  for (size_t n = 0; n < audioTail; n += 2048) {
    Append(&out, Concat({PackHeader(), PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0xB4, 0x04, 2000), kFirstPts + 9)}));
  }
  Append(&out, ProgramEnd());
  return out;
}

struct Searched {
  BOOL bFound = FALSE;
  REFERENCE_TIME rt = 0;
  LONGLONG llAt = 0;
};

Searched Search(const Bytes& bytes) {
  CRecordingPinFactory factory;
  CMpegPsParser parser(&factory);
  CTestByteSource probe(bytes);
  EXPECT_EQ(S_OK, parser.Probe(&probe));
  CTestByteSource source(bytes);
  std::vector<BYTE> buffer(CLastTimeStampSearch::kWindow);
  CLastTimeStampSearch search(&source, &parser, buffer.data());
  Searched s;
  s.bFound = search.Find(LONGLONG(bytes.size()), &s.rt, &s.llAt);
  return s;
}

constexpr REFERENCE_TIME kFrame = 400000;  // 3600 ticks

TEST(LastTimeStampSearch, FindsTheLastVideoStampInTheLastWindow) {
  const Bytes bytes = Recording(200, 0);
  const Searched s = Search(bytes);
  ASSERT_TRUE(s.bFound);
  EXPECT_EQ(s.rt, 199 * kFrame);
  // Just past the last video packet: the program end code follows it.
  EXPECT_EQ(s.llAt, LONGLONG(bytes.size()) - 4);
}

TEST(LastTimeStampSearch, StepsBackOverAnEndWithoutVideo) {
  // 300 KiB of audio after the last picture: five windows back.
  const Searched s = Search(Recording(200, 300 * 1024));
  ASSERT_TRUE(s.bFound);
  EXPECT_EQ(s.rt, 199 * kFrame);
}

TEST(LastTimeStampSearch, ShortInputsAreSearchedWhole) {
  const Searched s = Search(Recording(3, 0));
  ASSERT_TRUE(s.bFound);
  EXPECT_EQ(s.rt, 2 * kFrame);
}

TEST(LastTimeStampSearch, GivesUpBeyondItsReach) {
  const Bytes bytes = Recording(10, size_t(CLastTimeStampSearch::kMaxWindows) * CLastTimeStampSearch::kWindow + 65536);
  EXPECT_FALSE(Search(bytes).bFound);
}

TEST(LastTimeStampSearch, APacketCutByAWindowBoundaryIsReadInTheEarlierWindow) {
  // The only video packets lie at the start; a 60 KiB audio tail puts the
  // last one across the boundary of the last window.
  for (size_t tail : {size_t(60 * 1024), size_t(62 * 1024), size_t(63 * 1024)}) {
    const Searched s = Search(Recording(3, tail));
    ASSERT_TRUE(s.bFound) << tail;
    EXPECT_EQ(s.rt, 2 * kFrame) << tail;
  }
}

}  // namespace
}  // namespace qor_test
