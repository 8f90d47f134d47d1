// Playing recordings through the whole graph: what reaches the sinks is what
// the parser splits from the file, byte for byte and time for time, whether
// the file is finished or still being written while it plays.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fnv_hash.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

// Bytes of the recording written before the input connects.
constexpr size_t kProbed = 150000;

// Every pin's stream equals the direct split of the same bytes.
void ExpectSameAsDirect(const TimeshiftGraph& graph, const DirectSplit& direct) {
  ASSERT_EQ(direct.names.size(), static_cast<size_t>(graph.OutputCount()));
  for (int i = 0; i < graph.OutputCount(); ++i) {
    PinCapture c = graph.Capture(i);
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(direct.names[static_cast<size_t>(i)], c.name);
    EXPECT_EQ(direct.bytes[static_cast<size_t>(i)].size(), c.bytes.size());
    EXPECT_TRUE(direct.bytes[static_cast<size_t>(i)] == c.bytes);
    EXPECT_EQ(direct.times[static_cast<size_t>(i)], c.starts);
  }
}

// Waits until every pin has as many samples as the direct split gives it.
bool WaitForAll(const TimeshiftGraph& graph, const DirectSplit& direct, DWORD timeoutMs = 20000) {
  for (int i = 0; i < graph.OutputCount(); ++i) {
    if (!graph.WaitForSamples(i, LONG(direct.times[static_cast<size_t>(i)].size()), timeoutMs)) return false;
  }
  return true;
}

TEST(Playback, TheRealRecordingPlaysAsTheParserSplitsIt) {
  const std::string path = DataPath("recording/recording.vob");
  const Bytes file = ReadWholeFile(path);
  const DirectSplit direct = SplitDirectly(file);
  ASSERT_EQ(4u, direct.names.size());
  for (const auto& times : direct.times) ASSERT_GT(times.size(), 3u);

  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitForAll(graph, direct));
  ASSERT_EQ(S_OK, graph.Stop());
  ExpectSameAsDirect(graph, direct);
  for (int i = 0; i < graph.OutputCount(); ++i) EXPECT_EQ(0, graph.Capture(i).endOfStreams);
}

struct GrowthCase {
  const char* label;
  std::vector<size_t> chunks;  // write sizes, cycled
  int pauseUs;                 // after each write
  LONG cbAlign;                // the alignment the file source states
};

class GrowingPlayback : public ::testing::TestWithParam<GrowthCase> {};

// A writer appends the recording in pieces of every size, with pauses
// shorter and longer than the reader waits at the live edge, while the graph
// plays it through readers with and without alignment: every pin ends up
// with exactly what the finished file gives, its last bytes included.
TEST_P(GrowingPlayback, GivesWhatTheFinishedFileGives) {
  const Bytes file = ReadWholeFile(DataPath("recording/recording.vob"));
  const DirectSplit direct = SplitDirectly(file);
  CTempFile recording;
  // Enough for the probe to meet every stream; the rest comes while playing.
  recording.Append(file.data(), kProbed);

  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.SourceInfo()->SetAlignment(GetParam().cbAlign));
  ASSERT_EQ(S_OK, graph.ConnectInput(recording.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  recording.AppendOnThread(file, GetParam().chunks, GetParam().pauseUs);
  recording.Join();
  ASSERT_TRUE(WaitForAll(graph, direct));
  ASSERT_EQ(S_OK, graph.Stop());
  ExpectSameAsDirect(graph, direct);
  EXPECT_EQ(E_ABORT, graph.Control()->WaitForEvent(EC_ERRORABORT, 0, nullptr, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, GrowingPlayback,
    ::testing::Values(GrowthCase{"odd chunks, fast", {4093, 1, 65537, 777}, 0, 1},
                      GrowthCase{"small chunks, paced", {1500, 2047}, 300, 1},
                      GrowthCase{"one buffer at a time", {65536}, 20000, 1},
                      GrowthCase{"single bytes", {1}, 0, 1},
                      GrowthCase{"pauses longer than the live edge's wait", {7000, 30001}, 60000, 1},
                      GrowthCase{"one large piece", {200000}, 0, 1},
                      GrowthCase{"aligned reader, odd chunks", {4093, 1, 65537, 777}, 0, 512},
                      GrowthCase{"aligned reader, single bytes", {1}, 0, 512},
                      GrowthCase{"aligned reader, long pauses", {7000, 30001}, 60000, 512}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace qor_test

namespace qor_test {
namespace {

struct DemuxedStream {
  const wchar_t* pin;
  size_t size;   // bytes a separate demuxer extracted
  uint64_t fnv;  // FNV-1a 64 of them
};

struct ReferenceCase {
  const char* label;
  std::string path;
  std::vector<DemuxedStream> streams;
  bool bGrowing;  // written while it plays, in odd pieces, through an aligned reader
};

class DemuxerReference : public ::testing::TestWithParam<ReferenceCase> {};

// Recordings made by real encoders and authoring tools: what the sinks
// receive is, stream by stream and in full, what a separate demuxer
// extracted. The sample is a whole number of the reader's buffers long;
// the short recording ends inside one, so its last bytes come from the read
// at the live edge.
TEST_P(DemuxerReference, EveryStreamIsWhatTheDemuxerExtracted) {
  const ReferenceCase& c = GetParam();
  const Bytes file = ReadWholeFile(c.path);
  CTempFile recording;
  TimeshiftGraph graph;
  if (c.bGrowing) {
    recording.Append(file.data(), kProbed);
    ASSERT_EQ(S_OK, graph.SourceInfo()->SetAlignment(512));
    ASSERT_EQ(S_OK, graph.ConnectInput(recording.WidePath()));
  } else {
    ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(c.path.begin(), c.path.end())));
  }
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  if (c.bGrowing) {
    recording.AppendOnThread(file, {3001, 65536, 999}, 2000);
    recording.Join();
  }
  for (const DemuxedStream& e : c.streams) {
    const int pin = graph.OutputIndex(e.pin);
    ASSERT_GE(pin, 0);
    graph.WaitForBytes(pin, e.size);
  }
  ASSERT_EQ(S_OK, graph.Stop());
  for (const DemuxedStream& e : c.streams) {
    PinCapture capture = graph.Capture(graph.OutputIndex(e.pin));
    SCOPED_TRACE(std::string(capture.name.begin(), capture.name.end()));
    EXPECT_EQ(e.size, capture.bytes.size());
    EXPECT_EQ(e.fnv, Fnv1a64(capture.bytes));
  }
}

const std::vector<DemuxedStream> kSampleStreams = {
    {L"Video", 2772120, 0x289a85219a9d7642ull},
    {L"AC3", 960000, 0x6b70a931be35403cull},
    {L"Audio", 480384, 0x72dd210e4e925a95ull},
    {L"Subpicture", 3912, 0x50a830346f5f91c2ull},
};
// tests/data/recording/make_recording.sh prints these.
const std::vector<DemuxedStream> kRecordingStreams = {
    {L"Video", 107633, 0x851a1a87c89ac4aeull},
    {L"AC3", 19200, 0x422df846da941779ull},
    {L"Audio", 13056, 0xcd6d21339cfa9b84ull},
};

INSTANTIATE_TEST_SUITE_P(
    Recordings, DemuxerReference,
    ::testing::Values(
        ReferenceCase{"the sample", std::string(QOR_DATA_DIR) + "/../../host/sample/sample.vob", kSampleStreams, false},
        ReferenceCase{"a recording ending inside a buffer", std::string(QOR_DATA_DIR) + "/recording/recording.vob",
                      kRecordingStreams, false},
        ReferenceCase{"the same while it is written", std::string(QOR_DATA_DIR) + "/recording/recording.vob",
                      kRecordingStreams, true}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace qor_test
