// The Linux build against the committed reference of what the filter
// delivers (reference/outputs.txt), which the Windows build under Wine is
// checked against as well: both builds give the same streams, types and
// times. When the filter's outputs change on purpose, the failure messages
// below show the new lines.
#include <gtest/gtest.h>


#include "tests/timeshift/timeshift_graph_support.h"
#include "tests/windows/stream_summary.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// Where the seek scenario jumps to, and how many video samples after it count.
constexpr REFERENCE_TIME kSeekTarget = 10 * kSecond;
constexpr size_t kSeekSamples = 16;

std::string ReferencePath() { return std::string(QOR_WINDOWS_TEST_DIR) + "/reference/outputs.txt"; }

StreamSummary SummaryOf(const TimeshiftGraph& graph, int iOutput, size_t firstRecord, size_t maxSamples) {
  StreamSummary summary;
  AM_MEDIA_TYPE mt{};
  EXPECT_EQ(S_OK, graph.Output(iOutput)->ConnectionMediaType(&mt));
  SummarizeType(graph.OutputName(iOutput).c_str(), mt, &summary);
  CoTaskMemFree(mt.pbFormat);
  const PinCapture capture = graph.Capture(iOutput);
  size_t iSample = 0;
  for (size_t i = 0; i < capture.records.size(); ++i) {
    const QOR_SINK_RECORD& r = capture.records[i];
    if (r.kind != QOR_SINK_SAMPLE) continue;
    const Bytes& bytes = capture.samples[iSample++];
    if (i < firstRecord || summary.samples >= maxSamples) continue;
    SummarizeSample(bytes.data(), bytes.size(), r.hrTime, r.rtStart, r.rtStop, r.bSyncPoint, r.bDiscontinuity,
                    &summary);
  }
  return summary;
}

// The index of the record after the sink's last end of flush (0 without one).
size_t FirstRecordAfterLastFlush(const PinCapture& capture) {
  size_t from = 0;
  for (size_t i = 0; i < capture.records.size(); ++i) {
    if (capture.records[i].kind == QOR_SINK_END_FLUSH) from = i + 1;
  }
  return from;
}

size_t SamplesFrom(const PinCapture& capture, size_t firstRecord) {
  size_t n = 0;
  for (size_t i = firstRecord; i < capture.records.size(); ++i) n += capture.records[i].kind == QOR_SINK_SAMPLE;
  return n;
}

TEST(WindowsReference, TheRecordingPlaysAsTheReferenceSays) {
  const std::string path = DataPath("recording/recording.vob");
  const DirectSplit direct = SplitDirectly(ReadWholeFile(path));
  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(direct.names.size(), static_cast<size_t>(graph.OutputCount()));
  ASSERT_EQ(S_OK, graph.Run());
  for (int i = 0; i < graph.OutputCount(); ++i) {
    ASSERT_TRUE(graph.WaitForSamples(i, LONG(direct.times[static_cast<size_t>(i)].size())));
  }
  ASSERT_EQ(S_OK, graph.Stop());

  const std::vector<std::string> expected = ReadReference(ReferencePath(), "play-recording");
  ASSERT_EQ(expected.size(), static_cast<size_t>(graph.OutputCount()));
  for (int i = 0; i < graph.OutputCount(); ++i) {
    EXPECT_EQ(expected[static_cast<size_t>(i)], FormatSummary(SummaryOf(graph, i, 0, SIZE_MAX)));
  }
}

// Seeking while running, once the video has started: the samples after the
// flush come from where the search lands, with times from the target on.
TEST(WindowsReference, ASeekOnTheVideoPinGivesTheReferenceSamples) {
  const std::string path = std::string(QOR_DATA_DIR) + "/../../host/sample/sample.vob";
  TimeshiftGraph graph;
  ASSERT_EQ(S_OK, graph.ConnectInput(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  const int video = graph.OutputIndex(L"Video");
  ASSERT_GE(video, 0);
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(graph.WaitForSamples(video, 1));
  CComRef<IMediaSeeking> seeking = graph.Seeking(video);
  ASSERT_TRUE(seeking);
  REFERENCE_TIME target = kSeekTarget;
  EXPECT_EQ(S_OK, seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  seeking.Reset();
  const size_t from = FirstRecordAfterLastFlush(graph.Capture(video));
  ASSERT_GT(from, 0u);
  // The reader may deliver everything after the seek before a count taken
  // now: wait for the samples after the flush instead.
  WaitAfterFlush(graph, video, kSeekSamples);
  ASSERT_EQ(S_OK, graph.Stop());
  ASSERT_GE(SamplesFrom(graph.Capture(video), from), kSeekSamples);

  const std::vector<std::string> expected = ReadReference(ReferencePath(), "seek-sample");
  ASSERT_EQ(1u, expected.size());
  EXPECT_EQ(expected[0], FormatSummary(SummaryOf(graph, video, from, kSeekSamples)));
}

}  // namespace
}  // namespace qor_test
