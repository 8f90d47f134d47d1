// ITimeshiftInfo::GetSeekStatus through the graph: what a host learns of a
// seek it made, paused and running, before the start and beyond the data,
// while the restart waits for the first sequence header, on an input whose
// packets carry no time stamps, and after the recording is changed. The
// place reported is checked against the file and against the samples the
// pins deliver from it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"
#include "timeshift/timeshift_info.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kPicture = SyntheticRecording::PackTime() * SyntheticRecording::kPacksPerPicture;

class SeekStatus : public ::testing::Test {
 protected:
  void Build(double seconds = 12) {
    recording.reset(new SyntheticRecording(SyntheticRecording::PacksFor(seconds), SyntheticLayout{}));
    file.Append(recording->All());
    ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
    ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
    video = graph.OutputIndex(L"Video");
    ASSERT_EQ(0, video);
    ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  }
  TIMESHIFT_SEEK_STATUS Status() {
    TIMESHIFT_SEEK_STATUS s{};
    EXPECT_EQ(S_OK, info->GetSeekStatus(&s));
    return s;
  }
  // Waits for a state of the filter's, not for a time: the deadline only
  // ends a test that would otherwise hang.
  template <typename Done>
  bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(Status())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  HRESULT Seek(REFERENCE_TIME rt) {
    if (!seeking) seeking = graph.Seeking(video);
    return SeekTo(seeking.Get(), rt);
  }
  // The place is where the file says: the first video time stamp at or after
  // the offset lies within a picture of the time reported.
  void ExpectTimeOfTheFile(const TIMESHIFT_SEEK_STATUS& s) {
    ASSERT_TRUE(s.bHasTime);
    const int64_t pack = (s.llPosition + int64_t(SyntheticRecording::kPack) - 1) / int64_t(SyntheticRecording::kPack);
    EXPECT_GE(s.rtPosition, SyntheticRecording::TimeOfPack(pack));
    EXPECT_LE(s.rtPosition, SyntheticRecording::TimeOfPack(pack) + kPicture);
  }
  // The pins' first video time after the seek's flush is the time reported,
  // relative to the target.
  void ExpectTheVideoStartsThere(const TIMESHIFT_SEEK_STATUS& s) {
    // The first packs after the landing may carry no time: wait for one that does.
    ASSERT_TRUE(WaitForStampAfterFlush(graph, video));
    EXPECT_EQ(s.rtPosition - s.rtTarget, FirstTime(AfterLastFlush(graph.Capture(video))));
  }

  CTempFile file;
  TimeshiftGraph graph;
  std::unique_ptr<SyntheticRecording> recording;
  CComRef<ITimeshiftInfo> info;
  CComRef<IMediaSeeking> seeking;  // released before the graph goes
  int video = -1;
};

TEST_F(SeekStatus, WithoutAnInputOrASeekThereIsNone) {
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  EXPECT_EQ(E_POINTER, info->GetSeekStatus(nullptr));
  TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_NONE, s.state);
  EXPECT_EQ(0, s.cSeeks);
  EXPECT_EQ(-1, s.llPosition);
  EXPECT_FALSE(s.bNextWaits) << "no input, no video pin";
  ASSERT_NO_FATAL_FAILURE(Build());
  s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_NONE, s.state);
  EXPECT_EQ(0, s.cSeeks);
  EXPECT_TRUE(s.bNextWaits) << "a video pin, and nothing delivered yet";
}

// Paused, once the header has gone out (which the status says), a seek
// lands at once: SetPositions returns with the reader restarted there.
TEST_F(SeekStatus, PausedASeekLandsWhereTheFileHasItsTime) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_EQ(S_OK, graph.Pause());
  ASSERT_TRUE(WaitFor([](const TIMESHIFT_SEEK_STATUS& s) { return !s.bNextWaits; }));
  ASSERT_EQ(S_OK, Seek(8 * kSecond));
  const TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_LANDED, s.state);
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_EQ(8 * kSecond, s.rtTarget);
  EXPECT_GT(s.llPosition, 0);
  EXPECT_FALSE(s.bNextWaits);
  // 0.75 to 0.5 s before the target.
  EXPECT_GE(s.rtPosition, s.rtTarget - 7500000);
  EXPECT_LE(s.rtPosition, s.rtTarget - 5000000);
  ExpectTimeOfTheFile(s);
  ExpectTheVideoStartsThere(s);
}

// Running, each seek counts, and each report is the latest seek's.
TEST_F(SeekStatus, RunningEachSeekIsCountedAndReported) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  LONG n = 0;
  for (REFERENCE_TIME T : {9 * kSecond, 2 * kSecond, 6 * kSecond + 1234567}) {
    SCOPED_TRACE(T);
    ASSERT_EQ(S_OK, Seek(T));
    const TIMESHIFT_SEEK_STATUS s = Status();
    EXPECT_EQ(TIMESHIFT_SEEK_LANDED, s.state);
    EXPECT_EQ(++n, s.cSeeks);
    EXPECT_EQ(T, s.rtTarget);
    ExpectTimeOfTheFile(s);
    ExpectTheVideoStartsThere(s);
  }
}

// Before 0.75 s the start is the place, without a search; a start before
// the recording is refused and is no seek.
TEST_F(SeekStatus, EarlyTimesLandAtTheStartAndTimesBeforeItAreNoSeek) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  ASSERT_EQ(S_OK, Seek(kSecond / 2));
  TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_LANDED, s.state);
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_EQ(0, s.llPosition);
  EXPECT_TRUE(s.bHasTime);
  EXPECT_EQ(0, s.rtPosition);
  ExpectTheVideoStartsThere(s);

  EXPECT_EQ(E_INVALIDARG, Seek(-kSecond));
  s = Status();
  EXPECT_EQ(1, s.cSeeks) << "a refused start is no seek";
  EXPECT_EQ(kSecond / 2, s.rtTarget);
  EXPECT_EQ(TIMESHIFT_SEEK_LANDED, s.state);
}

// A target beyond the data lands near its end, at a time far before the
// target: a host can tell that the recording does not reach it yet.
TEST_F(SeekStatus, BeyondTheDataTheSeekLandsNearTheEndAtItsLastTimes) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  ASSERT_EQ(S_OK, Seek(3600 * kSecond));
  const TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_LANDED, s.state);
  EXPECT_EQ(3600 * kSecond, s.rtTarget);
  EXPECT_GE(s.llPosition, LONGLONG(recording->Size()) - 2 * 131072);
  EXPECT_LT(s.llPosition, LONGLONG(recording->Size()));
  ExpectTimeOfTheFile(s);
  EXPECT_GT(s.rtPosition, 11 * kSecond);
  EXPECT_LT(s.rtPosition, 12 * kSecond);
}

// A seek made while stopped, before anything was parsed: the reader reads
// from byte 0 until the header has gone out, then lands where the search
// found, as the status tells throughout. A request meanwhile is dropped
// and not counted.
TEST_F(SeekStatus, ARestartThatWaitsForTheHeaderSaysSoThenLands) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(Status().bNextWaits);
  ASSERT_EQ(S_OK, Seek(8 * kSecond));
  TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_WAITING_FOR_HEADER, s.state);
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_GT(s.llPosition, 0);
  ExpectTimeOfTheFile(s);
  const TIMESHIFT_SEEK_STATUS waiting = s;
  ASSERT_EQ(S_OK, Seek(2 * kSecond));  // dropped
  s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_WAITING_FOR_HEADER, s.state);
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_EQ(8 * kSecond, s.rtTarget);

  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitFor([](const TIMESHIFT_SEEK_STATUS& st) { return st.state == TIMESHIFT_SEEK_LANDED; }));
  s = Status();
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_EQ(waiting.llPosition, s.llPosition);
  EXPECT_EQ(waiting.rtPosition, s.rtPosition);
  EXPECT_FALSE(s.bNextWaits);
  // From byte 0 first, then from the place reported.
  ASSERT_TRUE(graph.WaitForSamples(video, 60));
  const PinCapture c = graph.Capture(video);
  ASSERT_FALSE(c.starts.empty());
  EXPECT_EQ(-8 * kSecond, c.starts[0]);
  bool bJumped = false;
  for (REFERENCE_TIME t : c.starts) {
    if (t == INT64_MIN || t < s.rtPosition - s.rtTarget - kSecond) continue;
    EXPECT_EQ(s.rtPosition - s.rtTarget, t);
    bJumped = true;
    break;
  }
  EXPECT_TRUE(bJumped);
}

// Video whose packets carry no time stamps (only the audio's do): the
// search, which goes by the video, meets none, and says that it had no
// place to start from.
TEST_F(SeekStatus, WithoutVideoTimeStampsThereIsNoPlace) {
  Bytes bytes;
  for (int i = 0; i < 400; ++i) {
    Bytes pack = PackHeader(uint64_t(i) * 3600);
    const Bytes payload = i % 12 == 0 ? VideoPayload(1500) : Concat({PictureHeader(), Filler(1500)});
    Append(&pack, PesPacket(0xE0, payload));
    Append(&pack, PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0x84, 0x04, 384), 90000 + uint64_t(i) * 3600));
    Append(&bytes, pack);
  }
  file.Append(bytes);
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  video = graph.OutputIndex(L"Video");
  ASSERT_EQ(0, video);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitFor([](const TIMESHIFT_SEEK_STATUS& s) { return !s.bNextWaits; }));
  ASSERT_EQ(S_OK, Seek(3 * kSecond));
  const TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_NO_PLACE, s.state);
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_GE(s.llPosition, 0);
  EXPECT_LT(s.llPosition, LONGLONG(bytes.size()));
}

// A seek belongs to its recording: after another is connected, the status
// is that of a filter that has not sought, and the next seek is the first.
TEST_F(SeekStatus, AChangeOfRecordingLeavesNoStaleSeek) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_EQ(S_OK, Seek(8 * kSecond));
  ASSERT_EQ(TIMESHIFT_SEEK_WAITING_FOR_HEADER, Status().state);
  seeking = CComRef<IMediaSeeking>();

  ASSERT_EQ(S_OK, graph.DisconnectInput());
  ASSERT_EQ(S_OK, graph.NewSource());
  CTempFile other;
  other.Append(SyntheticRecording(SyntheticRecording::PacksFor(6), SyntheticLayout{}).All());
  ASSERT_EQ(S_OK, graph.ConnectInput(other.WidePath()));
  TIMESHIFT_SEEK_STATUS s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_NONE, s.state);
  EXPECT_EQ(0, s.cSeeks);
  EXPECT_EQ(0, s.rtTarget);
  EXPECT_EQ(-1, s.llPosition);
  EXPECT_TRUE(s.bNextWaits) << "the new recording's header has not gone out";

  video = graph.OutputIndex(L"Video");
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitFor([](const TIMESHIFT_SEEK_STATUS& st) { return !st.bNextWaits; }));
  ASSERT_EQ(S_OK, Seek(3 * kSecond));
  s = Status();
  EXPECT_EQ(TIMESHIFT_SEEK_LANDED, s.state);
  EXPECT_EQ(1, s.cSeeks);
  EXPECT_EQ(3 * kSecond, s.rtTarget);
  ExpectTimeOfTheFile(s);
}

}  // namespace
}  // namespace qor_test
