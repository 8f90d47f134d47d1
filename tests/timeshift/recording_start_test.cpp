// A player connects the moment a recording's file exists: the filter's
// connection waits while the file grows toward the probe window, so that
// a recording that has just begun opens with the pins the finished file
// gives, and then plays to the end of what is written.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "splitter/probe_wait.h"
#include "tests/support/synthetic_recording.h"
#include "tests/timeshift/timeshift_graph_support.h"
#include "timeshift/timeshift_info.h"

namespace qor_test {
namespace {

using Clock = std::chrono::steady_clock;

struct StartCase {
  const char* label;
  size_t cbPiece;  // bytes a write adds
  int pauseUs;     // between writes
};

class RecordingStart : public ::testing::TestWithParam<StartCase> {};

// The file is empty when the source loads it and the filter first asks its
// length; a writer then adds the recording at the case's pace.
TEST_P(RecordingStart, AnEmptyFileWrittenAfterLoadConnectsWithEveryStream) {
  const StartCase& c = GetParam();
  const Bytes file = SyntheticRecording(SyntheticRecording::PacksFor(0.4)).All();  // about 400 KB
  const DirectSplit finished = SplitDirectly(file);
  CTempFile recording;
  TimeshiftGraph graph;
  std::thread writer([&] {
    // Until the connection has looked at the (empty) file.
    while (graph.Counters().cLengthQueries == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    recording.AppendInPieces(file, {c.cbPiece}, c.pauseUs);
  });
  const HRESULT hr = graph.ConnectInput(recording.WidePath());
  writer.join();
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(finished.names, graph.OutputNames());

  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  CComRef<ITimeshiftInfo> info;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()));
  ASSERT_EQ(S_OK, graph.Run());
  TIMESHIFT_READER_STATUS status{};
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until && SUCCEEDED(info->GetReaderStatus(&status)) &&
         status.llPosition < LONGLONG(file.size())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(LONGLONG(file.size()), status.llPosition);
  ASSERT_EQ(S_OK, graph.Stop());
}

INSTANTIATE_TEST_SUITE_P(Writers, RecordingStart,
                         ::testing::Values(StartCase{"2 Mb/s in 16 KiB pieces", 16384, 65536},
                                           StartCase{"2 Mb/s in 2 KiB pieces", 2048, 8192}),
                         [](const auto& info) { return std::to_string(info.index); });

// A short file no writer adds to is probed as it is, after the quiet that
// tells it is not growing; a file that stays empty is refused as before,
// once the wait is over.
TEST(RecordingStartFinished, AShortFinishedFileIsProbedAsItIs) {
  const Bytes file = SyntheticRecording(40).All();  // 80 KiB, less than the window
  CTempFile recording(file);
  TimeshiftGraph graph;
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(S_OK, graph.ConnectInput(recording.WidePath()));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(CProbeWait::kMaxWaitMs));
  EXPECT_EQ(SplitDirectly(file).names, graph.OutputNames());

  CTempFile empty;
  TimeshiftGraph refusing;
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, refusing.ConnectInput(empty.WidePath()));
}

}  // namespace
}  // namespace qor_test
