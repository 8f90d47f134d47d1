// Seeking by time through a pin's IMediaSeeking, end to end: which pin may
// seek, when a search happens, where the reader restarts, and the times the
// samples carry afterwards; while stopped, while running and while the
// recording grows.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start) {
  return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// The samples a sink received after its last end of flush.
std::vector<QOR_SINK_RECORD> AfterLastFlush(const PinCapture& capture) {
  size_t from = 0;
  for (size_t i = 0; i < capture.records.size(); ++i) {
    if (capture.records[i].kind == QOR_SINK_END_FLUSH) from = i + 1;
  }
  std::vector<QOR_SINK_RECORD> samples;
  for (size_t i = from; i < capture.records.size(); ++i) {
    if (capture.records[i].kind == QOR_SINK_SAMPLE) samples.push_back(capture.records[i]);
  }
  return samples;
}

REFERENCE_TIME FirstTime(const std::vector<QOR_SINK_RECORD>& samples) {
  for (const auto& r : samples) {
    if (SUCCEEDED(r.hrTime)) return r.rtStart;
  }
  return INT64_MIN;
}

int Flushes(const PinCapture& capture) { return capture.beginFlushes; }

LONGLONG SyncReads(const TimeshiftGraph& graph) {
  QOR_FILE_SOURCE_COUNTERS c{};
  graph.SourceInfo()->GetCounters(&c);
  return c.cSyncReads;
}

class Seeking : public ::testing::Test {
 protected:
  void Build(SyntheticLayout layout = {}, double seconds = 10) {
    SyntheticRecording recording(SyntheticRecording::PacksFor(seconds), layout);
    file.Append(recording.All());
    ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
    video = graph.OutputIndex(L"Video");
    audio = graph.OutputIndex(L"Audio");
  }
  // A 10-second recording playing into sinks on every pin, video flowing.
  void Play(SyntheticLayout layout = {}, double seconds = 10) {
    Build(layout, seconds);
    ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
    ASSERT_EQ(S_OK, graph.Run());
    ASSERT_TRUE(graph.WaitForSamples(video, 20));
  }
  // Waits until the pin's sink has n samples after its last end of flush.
  bool WaitAfterFlush(int pin, size_t n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AfterLastFlush(graph.Capture(pin)).size() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  IMediaSeeking* SeekingOf(int pin) {
    seekers.push_back(graph.Seeking(pin));
    return seekers.back().Get();
  }

  CTempFile file;
  TimeshiftGraph graph;
  int video = -1;
  int audio = -1;
  std::vector<CComRef<IMediaSeeking>> seekers;  // released before the graph goes
};

TEST_F(Seeking, HalfASecondRestartsAtTheStartWithThatSeekBase) {
  ASSERT_NO_FATAL_FAILURE(Play());
  graph.SourceInfo()->ResetCounters();
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), kSecond / 2));
  EXPECT_EQ(0, SyncReads(graph));  // no search
  ASSERT_TRUE(WaitAfterFlush(video, 5));
  PinCapture c = graph.Capture(video);
  EXPECT_EQ(1, Flushes(c));
  EXPECT_EQ(-kSecond / 2, FirstTime(AfterLastFlush(c)));
  EXPECT_EQ(kSecond / 2, graph.Filter()->GetSeekBase());
}

TEST_F(Seeking, SevenAndAHalfTenthsOfASecondSearches) {
  ASSERT_NO_FATAL_FAILURE(Play());
  graph.SourceInfo()->ResetCounters();
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), 7500000));
  EXPECT_GT(SyncReads(graph), 0);
  EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
}

TEST_F(Seeking, AStartNotBeforeTheStopDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(Play());
  graph.SourceInfo()->ResetCounters();
  REFERENCE_TIME start = 0x7FFFFFFFFFFFFFFF, stop = 0x7FFFFFFFFFFFFFFF;
  ASSERT_EQ(S_OK, SeekingOf(video)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                  AM_SEEKING_AbsolutePositioning));
  EXPECT_EQ(0, SyncReads(graph));
  EXPECT_EQ(0, Flushes(graph.Capture(video)));
}

TEST_F(Seeking, WithVideoAndAudioConnectedOnlyTheVideoPinSeeks) {
  ASSERT_NO_FATAL_FAILURE(Play());
  ASSERT_EQ(0, video);
  ASSERT_EQ(1, audio);
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(audio), 3 * kSecond));
  EXPECT_EQ(0, Flushes(graph.Capture(video)));
  EXPECT_EQ(0, graph.Filter()->GetSeekBase());
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), 3 * kSecond));
  EXPECT_EQ(1, Flushes(graph.Capture(audio)));
  EXPECT_EQ(3 * kSecond, graph.Filter()->GetSeekBase());
}

TEST_F(Seeking, WithOnlyAudioConnectedTheAudioPinSeeks) {
  Build();
  ASSERT_EQ(S_OK, graph.ConnectOutput(audio, QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(audio, 5));
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(audio), 3 * kSecond));
  EXPECT_EQ(1, Flushes(graph.Capture(audio)));
  EXPECT_EQ(3 * kSecond, graph.Filter()->GetSeekBase());
}

// Running, with the sequence header long delivered: the first video time
// stamps after a seek to T lie 0.75 to 0.5 s before T.
TEST_F(Seeking, TheFirstVideoTimesLieJustBeforeTheTarget) {
  ASSERT_NO_FATAL_FAILURE(Play(SyntheticLayout{true, true, true, false, false, false, 0}, 12));
  for (REFERENCE_TIME T : {9 * kSecond, 2 * kSecond, 6 * kSecond + 1234567}) {
    SCOPED_TRACE(T);
    ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), T));
    ASSERT_TRUE(WaitAfterFlush(video, 3 * SyntheticRecording::kPacksPerPicture));
    REFERENCE_TIME first = FirstTime(AfterLastFlush(graph.Capture(video)));
    EXPECT_GE(first, -7500000);
    EXPECT_LE(first, -5000000);
  }
}

// Seeking while stopped, before anything was parsed: the reader starts from
// byte 0 so that the decoder gets a sequence header, then jumps. A second
// request meanwhile is dropped.
TEST_F(Seeking, BeforeTheFirstSequenceHeaderTheReaderStartsAtZeroThenJumps) {
  Build(SyntheticLayout{true, true, true, false, false, false, 0}, 12);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), 8 * kSecond));
  EXPECT_EQ(SEEK_RESTART_PENDING, graph.Filter()->GetSeekState());
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), 2 * kSecond));  // dropped
  EXPECT_EQ(8 * kSecond, graph.Filter()->GetSeekBase());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 60));
  EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
  PinCapture c = graph.Capture(video);
  // From byte 0 first: times far below zero...
  ASSERT_FALSE(c.starts.empty());
  EXPECT_EQ(-8 * kSecond, c.starts[0]);
  // ...then from the found position, none of them a discontinuity.
  bool jumped = false;
  for (size_t i = 1; i < c.starts.size(); ++i) {
    if (c.starts[i] == INT64_MIN || c.starts[i] < -7500000) continue;
    EXPECT_LE(c.starts[i], -5000000);
    jumped = true;
    break;
  }
  EXPECT_TRUE(jumped);
  for (const auto& r : c.records) EXPECT_FALSE(r.kind == QOR_SINK_SAMPLE && r.bDiscontinuity);
}

TEST_F(Seeking, WhileTheRecordingGrowsASeekLandsAsOnTheFinishedFile) {
  SyntheticRecording recording(SyntheticRecording::PacksFor(12), SyntheticLayout{true, true, true, false, false, false, 0});
  const Bytes all = recording.All();
  file.Append(all.data(), all.size() / 2);
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  video = graph.OutputIndex(L"Video");
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  // Six seconds are there; the other six follow over about a second.
  file.AppendOnThread(all, {3001, 65536, 999}, 4000);
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  for (REFERENCE_TIME T : {2 * kSecond, 5 * kSecond}) {
    SCOPED_TRACE(T);
    ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), T));
    ASSERT_TRUE(WaitAfterFlush(video, 3 * SyntheticRecording::kPacksPerPicture));
    REFERENCE_TIME first = FirstTime(AfterLastFlush(graph.Capture(video)));
    EXPECT_GE(first, -7500000);
    EXPECT_LE(first, -5000000);
  }
  file.Join();
}

// Without video no sequence header ever goes out; a seek must not wait for
// one, and later seeks must still work.
TEST_F(Seeking, AnAudioOnlyInputSeeksEveryTime) {
  SyntheticLayout layout;
  layout.video = false;
  layout.ac3 = false;
  layout.subpictures = true;
  Build(layout, 10);
  ASSERT_EQ(-1, video);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(audio, 5));
  for (REFERENCE_TIME T : {6 * kSecond, 2 * kSecond, 4 * kSecond}) {
    SCOPED_TRACE(T);
    int before = Flushes(graph.Capture(audio));
    ASSERT_EQ(S_OK, SeekTo(SeekingOf(audio), T));
    EXPECT_EQ(before + 1, Flushes(graph.Capture(audio)));
    EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
    EXPECT_EQ(T, graph.Filter()->GetSeekBase());
    ASSERT_TRUE(WaitAfterFlush(audio, 1));
  }
}

TEST_F(Seeking, OneSeekingObjectPerPinForItsLife) {
  Build();
  IMediaSeeking* first = SeekingOf(video);
  IMediaSeeking* second = SeekingOf(video);
  EXPECT_EQ(first, second);
  IPin* pin = nullptr;
  EXPECT_EQ(E_NOINTERFACE, first->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pin)));
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, first->GetDuration(&duration));
  EXPECT_EQ(0x7FFFFFFFFFFFFFFF, duration);
}

}  // namespace
}  // namespace qor_test
