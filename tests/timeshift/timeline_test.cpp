// Recordings whose clocks jump, through the graph: every sample's time lies
// on one continuous timeline, the information interface lists the segments
// and the time span of the material, the seeking objects offer what can be
// sought in now, and a seek to a time in any segment lands in the band,
// whether the reader has read that part or not, and while the file grows.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kFrame = 400000;
constexpr uint64_t kHour = 3600ULL * 90000;

// Piece offsets of a fixture of tests/data/jumps as its script wrote them.
std::vector<LONGLONG> PieceOffsets(const std::string& name) {
  std::ifstream in(DataPath("jumps/reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string file;
    size_t bytes = 0;
    words >> file >> bytes;
    if (file != name) continue;
    std::vector<LONGLONG> out;
    std::string piece;
    while (words >> piece) {
      if (piece.find(':') != std::string::npos) out.push_back(std::stoll(piece.substr(0, piece.find(':'))));
    }
    return out;
  }
  ADD_FAILURE() << name;
  return {};
}

class Timeline : public ::testing::Test {
 protected:
  void Connect(const std::wstring& path) {
    ASSERT_EQ(S_OK, graph.ConnectInput(path));
    ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
    video = graph.OutputIndex(L"Video");
    ASSERT_GE(video, 0);
  }
  // Until the reader has handed over llSize bytes and waits for more.
  void WaitUntilRead(LONGLONG llSize) {
    TIMESHIFT_READER_STATUS status{};
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
      if (status.bWaiting && status.llPosition == llSize) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(llSize, status.llPosition);
    // Everything read is parsed and queued by now; the queues hand it on.
    BOOL bIdle = FALSE;
    while (Clock::now() < until) {
      ASSERT_EQ(S_OK, info->IsDeliveryIdle(&bIdle));
      if (bIdle) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(bIdle);
  }
  std::vector<TIMESHIFT_SEGMENT> Segments() {
    LONG count = 0;
    info->GetSegments(0, nullptr, &count);
    std::vector<TIMESHIFT_SEGMENT> out(size_t(count > 0 ? count : 0));
    LONG again = 0;
    EXPECT_EQ(S_OK, info->GetSegments(count, out.data(), &again));
    EXPECT_EQ(count, again);
    return out;
  }
  IMediaSeeking* SeekingOf(int pin) {
    seekers.push_back(graph.Seeking(pin));
    return seekers.back().Get();
  }

  TimeshiftGraph graph;
  CComRef<ITimeshiftInfo> info;
  int video = -1;
  std::vector<CComRef<IMediaSeeking>> seekers;  // released before the graph goes
};

// The fixtures, played through: one continuous timeline, the segments where
// the pieces were joined, and the span of the material.
class TimelineOfFixture : public Timeline, public ::testing::WithParamInterface<const char*> {};

TEST_P(TimelineOfFixture, PlaysOnOneTimeline) {
  {
    const char* name = GetParam();
    const std::string path = DataPath(std::string("jumps/") + name);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const LONGLONG llSize = LONGLONG(in.tellg());
    ASSERT_NO_FATAL_FAILURE(Connect(std::wstring(path.begin(), path.end())));
    ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
    ASSERT_EQ(S_OK, graph.Run());
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(llSize));
    ASSERT_EQ(S_OK, graph.Stop());

    const std::vector<LONGLONG> pieces = PieceOffsets(name);
    const std::vector<TIMESHIFT_SEGMENT> segments = Segments();
    ASSERT_EQ(pieces.size(), segments.size());
    for (size_t k = 0; k < segments.size(); ++k) {
      EXPECT_EQ(pieces[k], segments[k].llStart) << k;
      EXPECT_EQ(k + 1 < segments.size() ? pieces[k + 1] : -1, segments[k].llEnd) << k;
      if (k > 0) {
        EXPECT_EQ(segments[k - 1].rtEnd, segments[k].rtStart) << k;
      }
    }
    const REFERENCE_TIME rtEnd = segments.back().rtEnd;

    // Every picture's time on the timeline, never hours off, never back by
    // more than reordering (and a cut inside a GOP) moves it.
    const PinCapture c = graph.Capture(video);
    size_t cJumps = 0;
    REFERENCE_TIME latest = INT64_MIN;
    for (const QOR_SINK_RECORD& r : c.records) {
      if (r.kind != QOR_SINK_SAMPLE) continue;
      cJumps += r.bDiscontinuity ? 1 : 0;
      if (r.hrTime != S_OK) continue;
      EXPECT_GE(r.rtStart, -kSecond);
      EXPECT_LE(r.rtStart, rtEnd);
      if (latest != INT64_MIN) {
        EXPECT_GT(r.rtStart, latest - 4 * kFrame);
      }
      latest = std::max(latest, r.rtStart);
    }
    EXPECT_EQ(pieces.size() - 1, cJumps);
    // The end: a frame after the last picture, or where the audio ends.
    EXPECT_GE(rtEnd, latest + kFrame);
    EXPECT_LE(rtEnd, latest + kFrame + kSecond / 2);

    // The span and what can be sought in: the material's, not the clocks'.
    TIMESHIFT_TIME_SPAN span{};
    ASSERT_EQ(S_OK, info->GetTimeSpan(&span));
    ASSERT_TRUE(span.bHasLast);
    EXPECT_LE(span.rtLast, rtEnd);
    EXPECT_GT(span.rtLast, rtEnd - kSecond);
    LONGLONG earliest = -1, available = -1, duration = 0;
    IMediaSeeking* pSeeking = SeekingOf(video);
    ASSERT_EQ(S_OK, pSeeking->GetAvailable(&earliest, &available));
    EXPECT_EQ(0, earliest);
    EXPECT_EQ(span.rtLast, available);
    ASSERT_EQ(S_OK, pSeeking->GetDuration(&duration));
    EXPECT_EQ(LLONG_MAX, duration);  // a player must not stop at the end it sees now
  }
}

INSTANTIATE_TEST_SUITE_P(Jumps, TimelineOfFixture, ::testing::Values("joined.vob", "midgop.vob", "spanning.vob"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           const std::string name = i.param;
                           return name.substr(0, name.find('.'));
                         });

// Pieces of a recording whose clocks jump forward 3.1 h, then back 1.6 h,
// then back across the 33-bit wrap, each long enough for the search band.
struct JoinedSynthetic {
  std::vector<SyntheticRecording> pieces;
  std::vector<LONGLONG> starts;               // file offsets
  std::vector<REFERENCE_TIME> timelineStart;  // one picture after the piece before
  Bytes all;
  JoinedSynthetic() {
    const double seconds[] = {4, 3, 4, 3};
    const uint64_t shifts[] = {0, uint64_t(3.1 * kHour), uint64_t(1.5 * kHour), (1ULL << 33) - 2 * kHour};
    REFERENCE_TIME rt = 0;
    for (size_t k = 0; k < 4; ++k) {
      SyntheticLayout layout{true, true, true, false, false, false, 0};
      layout.clockShift = shifts[k];
      pieces.emplace_back(SyntheticRecording::PacksFor(seconds[k]), layout);
      starts.push_back(LONGLONG(all.size()));
      timelineStart.push_back(rt);
      const Bytes piece = pieces.back().All();
      all.insert(all.end(), piece.begin(), piece.end());
      const int64_t lastPicture = (pieces.back().Packs() - 1) / SyntheticRecording::kPacksPerPicture *
                                  SyntheticRecording::kPacksPerPicture;
      rt += SyntheticRecording::TimeOfPack(lastPicture) + kFrame;
    }
    Append(&all, ProgramEnd());
  }
  // Targets in every piece: early, middle, late.
  std::vector<REFERENCE_TIME> Targets() const {
    std::vector<REFERENCE_TIME> out;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const REFERENCE_TIME length = SyntheticRecording::TimeOfPack(pieces[k].Packs());
      for (REFERENCE_TIME into : {REFERENCE_TIME(9 * kSecond / 10), length / 2, length - kSecond / 2}) {
        out.push_back(timelineStart[k] + into);
      }
    }
    return out;
  }
};

// The first video sample at or after the seek's landing with a time in the
// band before the target (relative to the seek base, as samples carry it).
void ExpectLandedInBand(const CTestGraph& graph, int video) {
  const REFERENCE_TIME first = FirstTime(AfterLastFlush(graph.Capture(video)));
  EXPECT_GE(first, -7500000);
  EXPECT_LE(first, -5000000);
}

TEST_F(Timeline, SeeksLandInTheBandInEverySegmentReadOrNot) {
  const JoinedSynthetic joined;
  CTempFile file;
  file.Append(joined.all);
  ASSERT_NO_FATAL_FAILURE(Connect(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  // Paused after the first pictures: nothing beyond the first megabytes
  // is read, so the first seeks map the jumps from their own windows.
  ASSERT_EQ(S_OK, graph.Pause());
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  std::vector<REFERENCE_TIME> targets = joined.Targets();
  // The last piece first: two jumps lie between it and what was read.
  std::reverse(targets.begin(), targets.end());
  for (REFERENCE_TIME T : targets) {
    SCOPED_TRACE(T);
    ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), T));
    ASSERT_TRUE(WaitAfterFlush(graph, video, 3 * SyntheticRecording::kPacksPerPicture));
    ExpectLandedInBand(graph, video);
  }
  const std::vector<TIMESHIFT_SEGMENT> segments = Segments();
  ASSERT_EQ(joined.pieces.size(), segments.size());
  for (size_t k = 0; k < segments.size(); ++k) {
    EXPECT_EQ(joined.starts[k], segments[k].llStart) << k;
    EXPECT_EQ(joined.timelineStart[k], segments[k].rtStart) << k;
  }
  ASSERT_EQ(S_OK, graph.Stop());
}

TEST_F(Timeline, WhileTheRecordingIsWrittenSeeksLandInItsSegments) {
  const JoinedSynthetic joined;
  CTempFile file;
  // The first two pieces are there; the rest follows as the graph runs.
  const size_t cbFirst = size_t(joined.starts[2]);
  file.Append(joined.all.data(), cbFirst);
  ASSERT_NO_FATAL_FAILURE(Connect(file.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  LONGLONG earliest = -1, before = -1;
  ASSERT_EQ(S_OK, SeekingOf(video)->GetAvailable(&earliest, &before));
  EXPECT_LT(before, joined.timelineStart[2]);
  // The writer goes on from what is there, in pieces that do not line up;
  // meanwhile seeks go to the segments written, then, once it is done, to
  // those it wrote.
  file.AppendOnThread(joined.all, {3001, 65536, 999}, 2000);
  const std::vector<REFERENCE_TIME> targets = joined.Targets();
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i == 6) file.Join();
    SCOPED_TRACE(targets[i]);
    ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), targets[i]));
    ASSERT_TRUE(WaitAfterFlush(graph, video, 3 * SyntheticRecording::kPacksPerPicture));
    ExpectLandedInBand(graph, video);
  }
  // What can be sought in grew with the recording to its timeline's end.
  LONGLONG available = -1;
  ASSERT_EQ(S_OK, SeekingOf(video)->GetAvailable(&earliest, &available));
  EXPECT_GT(available, joined.timelineStart.back() + 2 * kSecond);
  EXPECT_LE(available, joined.timelineStart.back() + SyntheticRecording::TimeOfPack(joined.pieces.back().Packs()));
  ASSERT_EQ(S_OK, graph.Stop());
}

}  // namespace
}  // namespace qor_test
