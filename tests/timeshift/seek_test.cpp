// Seeking by time through a pin's IMediaSeeking, end to end: which pin may
// seek, when a search happens, where the reader restarts, and the times the
// samples carry afterwards; while stopped, while running and while the
// recording grows.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <set>
#include <thread>

#include "splitter/shift_pull_pin.h"
#include "splitter/splitter_seeking.h"
#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"
#include "timeshift/timeshift_info.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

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
  bool WaitAfterFlush(int pin, size_t n) { return qor_test::WaitAfterFlush(graph, pin, n); }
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
  REFERENCE_TIME start = 5 * kSecond, stop = 5 * kSecond;
  ASSERT_EQ(S_OK, SeekingOf(video)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                  AM_SEEKING_AbsolutePositioning));
  // Both at the largest time: a start out of range, refused as such.
  start = stop = 0x7FFFFFFFFFFFFFFF;
  EXPECT_EQ(E_INVALIDARG, SeekingOf(video)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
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

// A video-only recording in packs of 3,000 bytes, which do not divide the
// reader's 64 KiB buffers, so that a packet is pending at every jump. Each
// picture's payload bytes depend on its number, so that a payload made of
// two places of the file matches none of the file's.
struct OddPackRecording {
  static constexpr size_t kPack = 3000;
  static constexpr uint64_t kTicksPerPicture = 3600;  // 40 ms
  Bytes file;
  std::set<Bytes> payloads;  // every picture's payload

  explicit OddPackRecording(int cPictures) {
    for (int i = 0; i < cPictures; ++i) {
      Bytes pack = PackHeader(uint64_t(i) * kTicksPerPicture);
      const size_t cbPayload = kPack - pack.size() - 14;  // PES header with a PTS
      Bytes payload = i % 12 == 0 ? Concat({SequenceHeader(), SequenceExtension(), GopHeader(), PictureHeader()})
                                  : PictureHeader();
      Append(&payload, Filler(cbPayload - payload.size(), uint8_t(0x20 + i % 200)));
      payloads.insert(payload);
      Append(&pack, PesPacket(0xE0, payload, 90000 + uint64_t(i) * kTicksPerPicture));
      EXPECT_EQ(kPack, pack.size());
      Append(&file, pack);
    }
  }
};

// A seek made before the first sequence header went out reads from byte 0
// and jumps once the header is out. The packet left incomplete at the jump
// must not be parsed together with the bytes read after it.
TEST_F(Seeking, AJumpAfterTheSequenceHeaderSplicesNoPacket) {
  const OddPackRecording recording(12 * 25);  // 12 s
  ASSERT_NE(0u, 65536 % OddPackRecording::kPack);
  file.Append(recording.file);
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  video = graph.OutputIndex(L"Video");
  ASSERT_EQ(0, video);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), 8 * kSecond));
  ASSERT_EQ(SEEK_RESTART_PENDING, graph.Filter()->GetSeekState());
  ASSERT_EQ(S_OK, graph.Run());
  // Everything from the found position to the end: about 3.5 s of pictures.
  ASSERT_TRUE(graph.WaitForSamples(video, 1 + 80));
  ASSERT_EQ(S_OK, graph.Stop());
  const PinCapture c = graph.Capture(video);
  ASSERT_GE(c.samples.size(), 81u);
  for (size_t i = 0; i < c.samples.size(); ++i) {
    EXPECT_EQ(1u, recording.payloads.count(c.samples[i])) << "sample " << i << " is no payload of the file";
  }
  // From byte 0 up to the jump, then from the found position, before the
  // target.
  EXPECT_EQ(-8 * kSecond, c.starts[0]);
  size_t iJump = 1;
  while (iJump < c.starts.size() && c.starts[iJump] - c.starts[iJump - 1] < kSecond) ++iJump;
  ASSERT_LT(iJump, c.starts.size()) << "no jump";
  EXPECT_LE(c.starts[iJump], -5000000);
}

// A seek that waits for the first sequence header belongs to its recording:
// after the input is disconnected and another recording connected, nothing
// of it applies, and the new recording plays and seeks from its own start.
TEST_F(Seeking, APendingRestartDoesNotSurviveAChangeOfRecording) {
  Build(SyntheticLayout{true, true, true, false, false, false, 0}, 12);
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), 8 * kSecond));
  ASSERT_EQ(SEEK_RESTART_PENDING, graph.Filter()->GetSeekState());
  seekers.clear();

  ASSERT_EQ(S_OK, graph.DisconnectInput());
  ASSERT_EQ(S_OK, graph.NewSource());
  CTempFile other;
  SyntheticLayout audioOnly;
  audioOnly.video = false;
  audioOnly.ac3 = false;
  audioOnly.subpictures = false;
  other.Append(SyntheticRecording(SyntheticRecording::PacksFor(6), audioOnly).All());
  ASSERT_EQ(S_OK, graph.ConnectInput(other.WidePath()));
  EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
  EXPECT_EQ(0, graph.Filter()->GetSeekBase());
  audio = graph.OutputIndex(L"Audio");
  ASSERT_EQ(0, audio);
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(audio, 5));
  const PinCapture c = graph.Capture(audio);
  EXPECT_GE(c.starts[0], -kSecond) << "the new recording's times are relative to the old seek";
  EXPECT_LT(c.starts[0], kSecond);
  // A seek on the new recording is not dropped.
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(audio), 2 * kSecond));
  EXPECT_EQ(2 * kSecond, graph.Filter()->GetSeekBase());
  EXPECT_EQ(SEEK_IDLE, graph.Filter()->GetSeekState());
}

struct StartCase {
  const char* label;
  DWORD dwFlags;          // absolute or relative
  REFERENCE_TIME rtFrom;  // the start set before, absolutely
  REFERENCE_TIME rtAsk;   // the position asked for
  HRESULT hr;
  REFERENCE_TIME rtBase;  // the seek base afterwards
};

// Any start a host can ask for: those before the recording or beyond any
// time a seek can compute with are refused and change nothing; the others
// seek, and the samples' times (the stream's less the start) stay in range.
TEST_F(Seeking, StartsOutOfRangeAreRefusedAndNoTimeOverflows) {
  const REFERENCE_TIME kMax = CSplitterSeeking::kMaxStart;
  const StartCase cases[] = {
      {"negative", AM_SEEKING_AbsolutePositioning, 0, -1, E_INVALIDARG, 0},
      {"INT64_MIN", AM_SEEKING_AbsolutePositioning, 0, INT64_MIN, E_INVALIDARG, 0},
      {"INT64_MAX", AM_SEEKING_AbsolutePositioning, 0, INT64_MAX, E_INVALIDARG, 0},
      {"zero", AM_SEEKING_AbsolutePositioning, 0, 0, S_OK, 0},
      {"past the end", AM_SEEKING_AbsolutePositioning, 0, 3600 * kSecond, S_OK, 3600 * kSecond},
      {"the latest start", AM_SEEKING_AbsolutePositioning, 0, kMax, S_OK, kMax},
      {"relative, back before the start", AM_SEEKING_RelativePositioning, 2 * kSecond, -3 * kSecond, E_INVALIDARG,
       2 * kSecond},
      {"relative INT64_MIN", AM_SEEKING_RelativePositioning, 2 * kSecond, INT64_MIN, E_INVALIDARG, 2 * kSecond},
      {"relative INT64_MAX", AM_SEEKING_RelativePositioning, 2 * kSecond, INT64_MAX, E_INVALIDARG, 2 * kSecond},
      {"relative, forward", AM_SEEKING_RelativePositioning, 2 * kSecond, 3 * kSecond, S_OK, 5 * kSecond},
  };
  Play(SyntheticLayout{true, true, true, false, false, false, 0}, 6);
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.label);
    IMediaSeeking* seeking = SeekingOf(video);
    ASSERT_EQ(S_OK, SeekTo(seeking, c.rtFrom));
    ASSERT_EQ(c.rtFrom, graph.Filter()->GetSeekBase());
    ASSERT_TRUE(WaitAfterFlush(video, 1));
    REFERENCE_TIME rt = c.rtAsk;
    EXPECT_EQ(c.hr, seeking->SetPositions(&rt, c.dwFlags, nullptr, AM_SEEKING_NoPositioning));
    EXPECT_EQ(c.rtBase, graph.Filter()->GetSeekBase());
    REFERENCE_TIME current = -1, stop = -1;
    ASSERT_EQ(S_OK, seeking->GetPositions(&current, &stop));
    EXPECT_EQ(c.rtBase, current);
    if (c.hr == S_OK && c.rtBase < kSecond * 10) {
      ASSERT_TRUE(WaitAfterFlush(video, 1));
      EXPECT_LE(FirstTime(AfterLastFlush(graph.Capture(video))), 0);
    }
  }
  // After the latest start the samples of the whole file carry times far
  // below zero, and none has wrapped around.
  ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), kMax));
  ASSERT_TRUE(WaitAfterFlush(video, 3));
  for (const QOR_SINK_RECORD& r : AfterLastFlush(graph.Capture(video))) {
    if (FAILED(r.hrTime)) continue;
    EXPECT_LT(r.rtStart, -kMax / 2);
    EXPECT_EQ(r.rtStart + 1, r.rtStop);
  }
}

// A length beyond what the reader's positions (bytes times 10^7) can name:
// a sparse file of a TiB. The seek cuts it as the reader does, and the
// search and the restart compute with positions that fit. The recording's
// bytes lie at its start (for the probe) and where the bisection of the
// positions that can be named looks: halfway, three and seven eighths in,
// with time stamps from 10, 50 and 99.4 s.
struct HugeCase {
  const char* label;
  REFERENCE_TIME rtSeek;
  double dLandsAt;  // fraction of the largest position where the reader goes on; 0 for the start
};

TEST_F(Seeking, ASparseTebibyteSeeksWithPositionsThatFit) {
  const LONGLONG kMaxBytes = CShiftPullPin::kMaxBytes;
  SyntheticLayout videoOnly;
  videoOnly.mpegAudio = false;
  videoOnly.ac3 = false;
  videoOnly.subpictures = false;
  const SyntheticRecording recording(60000, videoOnly);
  auto writePacks = [&](uint64_t at, int64_t first, int64_t count) {
    Bytes chunk;
    for (int64_t i = first; i < first + count; ++i) Append(&chunk, recording.Pack(i));
    ASSERT_TRUE(file.SparseTo(uint64_t(1) << 40, at, chunk));
  };
  ASSERT_NO_FATAL_FAILURE(writePacks(0, 0, 200));
  const struct {
    double dAt;
    int64_t firstPack;
  } chunks[] = {{0.5, 5000}, {0.75, 25000}, {0.875, 49700}};
  for (const auto& c : chunks) {
    ASSERT_NO_FATAL_FAILURE(writePacks(uint64_t(double(kMaxBytes) * c.dAt) / 2048 * 2048, c.firstPack, 128));
  }
  ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  video = graph.OutputIndex(L"Video");
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 20));
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));

  const HugeCase cases[] = {
      {"no search: back to the start", kSecond / 2, 0},
      {"a search that lands seven eighths in", 100 * kSecond, 0.875},
  };
  for (const HugeCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(S_OK, SeekTo(SeekingOf(video), c.rtSeek));
    // One picture's packs and one more: the first stamped pack is among them
    // wherever in a picture the reader went on.
    ASSERT_TRUE(WaitAfterFlush(video, SyntheticRecording::kPacksPerPicture + 1));
    TIMESHIFT_READER_STATUS status{};
    ASSERT_EQ(S_OK, info->GetReaderStatus(&status));
    EXPECT_EQ(kMaxBytes, status.llLength);  // the length as the reader cuts it
    const LONGLONG llAt = LONGLONG(double(kMaxBytes) * c.dLandsAt) / 2048 * 2048;
    EXPECT_GE(status.llPosition, llAt);  // and reads on through the zeros after it
    // The first picture there lies 0.5 to 0.75 s before the target: the
    // reader went on from the chunk at seven eighths and no other.
    const REFERENCE_TIME rtFirst = FirstTime(AfterLastFlush(graph.Capture(video)));
    if (c.dLandsAt > 0) {
      EXPECT_GE(rtFirst, -kSecond * 3 / 4);
      EXPECT_LE(rtFirst, -kSecond / 2);
    } else {
      EXPECT_EQ(-kSecond / 2, rtFirst);
    }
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
