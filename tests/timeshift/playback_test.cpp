// Playing recordings through the whole graph: what reaches the sinks is what
// the parser splits from the file, byte for byte and time for time, whether
// the file is finished or still being written while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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
};

class GrowingPlayback : public ::testing::TestWithParam<GrowthCase> {};

// A writer appends the recording in odd-sized chunks while the graph plays
// it: every pin ends up with exactly what the finished file gives.
TEST_P(GrowingPlayback, GivesWhatTheFinishedFileGives) {
  const Bytes file = ReadWholeFile(DataPath("recording/recording.vob"));
  const DirectSplit direct = SplitDirectly(file);
  CTempFile recording;
  // Enough for the probe to meet every stream; the rest comes while playing.
  recording.Append(file.data(), kProbed);

  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(recording.WidePath()));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  recording.AppendOnThread(file, GetParam().chunks, GetParam().pauseUs);
  recording.Join();
  ASSERT_TRUE(WaitForAll(graph, direct));
  ASSERT_EQ(S_OK, graph.Stop());
  ExpectSameAsDirect(graph, direct);
}

INSTANTIATE_TEST_SUITE_P(Rates, GrowingPlayback,
                         ::testing::Values(GrowthCase{"odd chunks, fast", {4093, 1, 65537, 777}, 0},
                                           GrowthCase{"small chunks, paced", {1500, 2047}, 300},
                                           GrowthCase{"one buffer at a time", {65536}, 20000}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace qor_test

namespace qor_test {
namespace {

uint64_t Fnv1a64(const Bytes& data) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : data) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The bundled sample, made by real encoders and authoring tools: what the
// sinks receive is, stream by stream, what a separate demuxer extracted.
TEST(Playback, TheSampleMatchesTheDemuxerReference) {
  const std::string path = std::string(QOR_DATA_DIR) + "/../../host/sample/sample.vob";
  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  struct Expected {
    const wchar_t* pin;
    size_t size;
    uint64_t fnv;
  };
  const Expected expected[] = {
      {L"Video", 2772120, 0x289a85219a9d7642ull},
      {L"AC3", 960000, 0x6b70a931be35403cull},
      {L"Audio", 480384, 0x72dd210e4e925a95ull},
      {L"Subpicture", 3912, 0x50a830346f5f91c2ull},
  };
  for (const Expected& e : expected) {
    const int pin = graph.OutputIndex(e.pin);
    ASSERT_GE(pin, 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (graph.Capture(pin).bytes.size() < e.size && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_EQ(S_OK, graph.Stop());
  for (const Expected& e : expected) {
    PinCapture c = graph.Capture(graph.OutputIndex(e.pin));
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(e.size, c.bytes.size());
    EXPECT_EQ(e.fnv, Fnv1a64(c.bytes));
  }
}

}  // namespace
}  // namespace qor_test
