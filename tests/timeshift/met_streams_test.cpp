// What the filter tells a host it has met in the input (ITimeshiftInfo):
// every stream and private-stream-1 sub-stream with the pin that carries
// it, the packets met by the probe and by playback, and the time the input
// spans, which grows with a growing recording.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ifo/stream_kind.h"
#include "platform/base/com_ref.h"
#include "tests/support/temp_file.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kFirstPts = 45000;
constexpr uint64_t kFrameTicks = 3600;

Bytes Ac3Packet(uint8_t sub, uint64_t pts) {
  return PesPacket(0xBD, Concat({DvdAc3Header(sub), Ac3Frame(0, 30, false, 1500)}), pts);
}

// `seconds` of a DVD-like recording in 2 KiB-ish packs: one video packet per
// frame, AC-3 0x80 and 0x81 alternating, English and German subtitles
// (0x20, 0x21) once a second, the second language only from 4 s on, beyond
// the probe window.
Bytes Recording(int frames, int firstFrame = 0) {
  Bytes out;
  for (int f = firstFrame; f < firstFrame + frames; ++f) {
    const uint64_t pts = kFirstPts + kFrameTicks * uint64_t(f);
    Append(&out, PackHeader(pts));
    Append(&out, PesPacket(0xE0, f == 0 ? VideoPayload(1800) : VideoPictureData(1800), pts));
    Append(&out, Concat({PackHeader(pts), Ac3Packet(f % 2 == 0 ? 0x80 : 0x81, pts + 10)}));
    if (f % 25 == 0) Append(&out, Concat({PackHeader(pts), PesPacket(0xBD, SubpicturePayload(f < 100 ? 0x20 : 0x21, 200), pts)}));
  }
  return out;
}

class MetStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  }
  std::vector<TIMESHIFT_STREAM> Streams() {
    LONG count = -1;
    EXPECT_EQ(S_FALSE, info->GetStreams(0, nullptr, &count));
    std::vector<TIMESHIFT_STREAM> streams(size_t(count > 0 ? count : 0));
    LONG again = -1;
    EXPECT_EQ(S_OK, info->GetStreams(count, streams.data(), &again));
    EXPECT_EQ(count, again);
    return streams;
  }
  static const TIMESHIFT_STREAM* Find(const std::vector<TIMESHIFT_STREAM>& streams, BYTE id, BYTE sub) {
    for (const TIMESHIFT_STREAM& s : streams) {
      if (s.bStreamId == id && s.bSubstreamId == sub) return &s;
    }
    return nullptr;
  }
  CTempFile file;
  TimeshiftGraph graph;
  CComRef<ITimeshiftInfo> info;
};

TEST_F(MetStreams, NothingBeforeTheInputConnects) {
  LONG count = -1;
  EXPECT_EQ(S_OK, info->GetStreams(0, nullptr, &count));
  EXPECT_EQ(0, count);
  TIMESHIFT_TIME_SPAN span{};
  span.bHasLast = TRUE;
  EXPECT_EQ(S_OK, info->GetTimeSpan(&span));
  EXPECT_FALSE(span.bHasFirst);
  EXPECT_FALSE(span.bHasLast);
  EXPECT_EQ(E_POINTER, info->GetStreams(0, nullptr, nullptr));
  EXPECT_EQ(E_POINTER, info->GetStreams(1, nullptr, &count));
  EXPECT_EQ(E_INVALIDARG, info->GetStreams(-1, nullptr, &count));
  EXPECT_EQ(E_POINTER, info->GetTimeSpan(nullptr));
}

TEST_F(MetStreams, EveryStreamWithThePinThatCarriesIt) {
  file.Append(Concat({Recording(150), ProgramEnd()}));  // 6 s, more than the probe window
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  std::vector<TIMESHIFT_STREAM> streams = Streams();
  const int video = graph.OutputIndex(L"Video");
  const int ac3 = graph.OutputIndex(L"AC3");
  const int sub = graph.OutputIndex(L"Subpicture");
  ASSERT_GE(video, 0);
  ASSERT_GE(ac3, 0);
  ASSERT_GE(sub, 0);
  // In the order met; 0x81 is reached only by selection; German subtitles
  // start after the probe window.
  ASSERT_EQ(streams.size(), 4u);
  struct Expected {
    BYTE id, sub;
    LONG kind, pin;
  };
  const Expected expected[] = {{0xE0, 0, KIND_VIDEO, video},
                               {0xBD, 0x80, KIND_AC3, ac3},
                               {0xBD, 0x20, KIND_SUBPICTURE, sub},
                               {0xBD, 0x81, KIND_AC3, -1}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(streams[i].bStreamId, expected[i].id);
    EXPECT_EQ(streams[i].bSubstreamId, expected[i].sub);
    EXPECT_EQ(streams[i].bHasSubstream, expected[i].id == 0xBD ? 1 : 0);
    EXPECT_EQ(streams[i].kind, expected[i].kind);
    EXPECT_EQ(streams[i].iPin, expected[i].pin);
    EXPECT_GT(streams[i].cProbePackets, 0);
    EXPECT_EQ(streams[i].cPackets, 0);
    EXPECT_EQ(streams[i].bHasPts, 1);
  }
  EXPECT_EQ(streams[0].llFirstPts, LONGLONG(kFirstPts));
  EXPECT_EQ(streams[3].llFirstPts, LONGLONG(kFirstPts + kFrameTicks + 10));

  // Too small an array: the count all the same, S_FALSE.
  TIMESHIFT_STREAM two[2];
  LONG count = 0;
  EXPECT_EQ(S_FALSE, info->GetStreams(2, two, &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(two[1].bSubstreamId, 0x80);

  // A selection moves the pin to the other sub-stream.
  CComRef<ITimeshiftControl> control;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftControl, control.ReceiveVoid()));
  control->SetSubstream(KIND_AC3, 0x81);
  streams = Streams();
  EXPECT_EQ(Find(streams, 0xBD, 0x80)->iPin, -1);
  EXPECT_EQ(Find(streams, 0xBD, 0x81)->iPin, ac3);
}

TEST_F(MetStreams, PlaybackMeetsWhatLiesBeyondTheProbeWindow) {
  file.Append(Concat({Recording(150), ProgramEnd()}));
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs());
  ASSERT_EQ(S_OK, graph.Run());
  // Played to the end: the reader has handed over the whole file and waits.
  TIMESHIFT_READER_STATUS status{};
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
    if (status.bWaiting && status.llPosition == LONGLONG(file.Size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(status.llPosition, LONGLONG(file.Size()));
  ASSERT_EQ(S_OK, graph.Stop());
  const std::vector<TIMESHIFT_STREAM> streams = Streams();
  ASSERT_EQ(streams.size(), 5u);
  const TIMESHIFT_STREAM* video = Find(streams, 0xE0, 0);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->cPackets, 150);
  EXPECT_EQ(video->llLastPts, LONGLONG(kFirstPts + 149 * kFrameTicks));
  EXPECT_EQ(Find(streams, 0xBD, 0x80)->cPackets, 75);
  EXPECT_EQ(Find(streams, 0xBD, 0x81)->cPackets, 75);
  EXPECT_EQ(Find(streams, 0xBD, 0x20)->cPackets, 4);
  const TIMESHIFT_STREAM* german = Find(streams, 0xBD, 0x21);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->cProbePackets, 0);
  EXPECT_EQ(german->cPackets, 2);
  EXPECT_EQ(german->kind, KIND_SUBPICTURE);
  EXPECT_EQ(german->iPin, -1);
  EXPECT_EQ(german->llFirstPts, LONGLONG(kFirstPts + 100 * kFrameTicks));
  EXPECT_EQ(german->llLastPts, LONGLONG(kFirstPts + 125 * kFrameTicks));
}

TEST_F(MetStreams, TheTimeSpanGrowsWithTheRecording) {
  file.Append(Recording(150));
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  TIMESHIFT_TIME_SPAN span{};
  ASSERT_EQ(S_OK, info->GetTimeSpan(&span));
  EXPECT_TRUE(span.bHasFirst);
  EXPECT_EQ(span.llFirstPts, LONGLONG(kFirstPts));
  ASSERT_TRUE(span.bHasLast);
  // The last video packet has nothing behind it yet but its AC-3 pack: the
  // stamp found is the last one followed by a complete packet.
  EXPECT_EQ(span.rtLast, 149 * 400000);
  EXPECT_EQ(span.llLength, LONGLONG(file.Size()));
  EXPECT_LE(span.llLastAt, span.llLength);

  file.Append(Concat({Recording(100, 150), ProgramEnd()}));
  ASSERT_EQ(S_OK, info->GetTimeSpan(&span));
  ASSERT_TRUE(span.bHasLast);
  EXPECT_EQ(span.rtLast, 249 * 400000);
  EXPECT_EQ(span.llLength, LONGLONG(file.Size()));
}

}  // namespace
}  // namespace qor_test
