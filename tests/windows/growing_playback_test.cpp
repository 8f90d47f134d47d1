// Time-shifted playback as a player builds it under Windows: Wine's filter
// graph manager, the module's growing-file source and splitter created by
// class id, and capturing sinks. A recording plays while it is written, with
// the outputs of the finished file; a seek while it is written lands in it
// and plays on as the finished file does; a stop while the reader waits at
// the end of the data is clean; and a source stating an alignment is read
// by the splitter in its units.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "event_codes.h"
#include "media_guids.h"
#include "source/file_source_info.h"
#include "source/source_guids.h"
#include "timeshift/timeshift_info.h"
#include "tests/support/temp_file.h"
#include "tests/windows/reference_data.h"
#include "tests/windows/test_environment.h"
#include "tests/windows/wine_graph.h"

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// Bounds after which a wait counts as a failure; the streams arrive in far
// less time.
constexpr DWORD kWaitMs = 60000;

QOR_FILE_SOURCE_COUNTERS Counters(IQorFileSourceInfo* pInfo) {
  QOR_FILE_SOURCE_COUNTERS c = {};
  pInfo->GetCounters(&c);
  return c;
}

// Whether the splitter's reader has handed over everything the file holds
// and waits for it to grow, as the filter itself reports it.
bool WaitForLiveEdge(IBaseFilter* pFilter) {
  ITimeshiftInfo* pInfo = nullptr;
  if (FAILED(pFilter->QueryInterface(IID_ITimeshiftInfo, reinterpret_cast<void**>(&pInfo)))) return false;
  bool bWaits = false;
  const DWORD start = GetTickCount();
  while (!bWaits && GetTickCount() - start < kWaitMs) {
    TIMESHIFT_READER_STATUS status = {};
    bWaits = SUCCEEDED(pInfo->GetReaderStatus(&status)) && status.bWaiting && status.llPosition == status.llLength;
    if (!bWaits) Sleep(1);
  }
  pInfo->Release();
  return bWaits;
}

class GrowingPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false)); }
  static void TearDownTestSuite() { RunRegsvr32(ModuleFile(), true); }

  void TearDown() override { SafeRelease(info); }

  // The graph around the module's source on the file, every output connected.
  void Build(const std::wstring& path) {
    ASSERT_EQ(S_OK, graph.Create());
    ASSERT_EQ(S_OK, graph.AddFileSource(CLSID_QorGrowingFileSource, path));
    ASSERT_EQ(S_OK, graph.Source()->QueryInterface(IID_IQorFileSourceInfo, reinterpret_cast<void**>(&info)));
  }
  void Connect() {
    ASSERT_EQ(S_OK, graph.ConnectInput());
    ASSERT_EQ(S_OK, graph.ConnectOutputs());
  }
  // Waits for every output to have the reference's count of samples, stops,
  // and compares each output with its reference line.
  void StopAndCompare(const std::vector<std::string>& expected) {
    StopAndExpectReference(graph, expected, kWaitMs);
    ExpectNoEndAndNoError();
  }
  // The filter never ends the stream while it runs (a seek may end the
  // run before its flush, which cancels that end), and nothing failed.
  void ExpectNoEndAndNoError() {
    for (int i = 0; i < graph.OutputCount(); ++i) {
      const std::vector<CaptureRecord> records = graph.Sink(i)->Records();
      for (size_t r = AfterLastFlush(records); r < records.size(); ++r) {
        EXPECT_NE(CaptureRecord::kEndOfStream, records[r].kind) << i;
      }
    }
    LONG_PTR hr = 0;
    EXPECT_FALSE(graph.HadEvent(EC_ERRORABORT, &hr)) << std::hex << hr;
  }

  CWineGraph graph;
  IQorFileSourceInfo* info = nullptr;  // the source's; one reference
};

// Written in odd pieces with pauses (one until the reader waits at the end
// of the data), while the recorder moves the name away, writes another file
// over it and deletes the file: every pin gives what the finished file gives.
TEST_F(GrowingPlayback, ARecordingPlaysWhileItIsWrittenAsTheFinishedFile) {
  const std::vector<uint8_t> recording = qor_test::ReadWholeFile(SourceFileHere("tests/data/recording/recording.vob"));
  ASSERT_GT(recording.size(), 200000u);
  // Enough for the probe to meet every stream; the rest comes while playing.
  qor_test::CTempFile writer(std::vector<uint8_t>(recording.begin(), recording.begin() + 150000));
  ASSERT_TRUE(writer.Ok());
  ASSERT_NO_FATAL_FAILURE(Build(writer.WidePath()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_EQ(S_OK, graph.Run());

  const std::wstring moved = writer.WidePath() + L".moved";
  const std::wstring other = writer.WidePath() + L".other";
  bool caughtUp = false, renamed = false, replaced = false, deleted = false;
  std::thread recorder([&] {
    writer.AppendInPieces(recording, {4093, 1, 17777, 777, 1500}, 5000, [&](size_t n) {
      if (n == 2) caughtUp = WaitForLiveEdge(graph.Filter());
      if (n == 4) renamed = MoveFileExW(writer.WidePath().c_str(), moved.c_str(), 0) != FALSE;
      if (n == 6) {
        HANDLE hOther = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(hOther, "another", 7, &written, nullptr);
        CloseHandle(hOther);
        replaced = MoveFileExW(other.c_str(), writer.WidePath().c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
      }
      if (n == 9) deleted = DeleteFileW(moved.c_str()) != FALSE;
    });
    writer.Close();
  });
  recorder.join();
  EXPECT_TRUE(caughtUp);
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(deleted);
  StopAndCompare(LinuxReference("play-recording"));
}

// A player connects the moment the recording's file exists: here it is empty
// when the source loads it and when the splitter first asks its length, and
// a recorder then writes it at 2 Mb/s. The connection waits while the file
// grows and the pins are those of the finished file.
TEST_F(GrowingPlayback, ARecordingEmptyWhenLoadedConnectsWhileItIsWritten) {
  const std::vector<uint8_t> recording = qor_test::ReadWholeFile(SourceFileHere("host/sample/sample.vob"));
  ASSERT_GT(recording.size(), 600000u);
  const std::vector<uint8_t> first(recording.begin(), recording.begin() + 600000);
  CWineGraph finished;
  ASSERT_EQ(S_OK, finished.Open(SourceFile("host/sample/sample.vob")));

  qor_test::CTempFile writer;
  ASSERT_TRUE(writer.Ok());
  ASSERT_NO_FATAL_FAILURE(Build(writer.WidePath()));
  std::thread recorder([&] {
    // Until the connection has looked at the empty file.
    const DWORD start = GetTickCount();
    while (Counters(info).cLengthQueries == 0 && GetTickCount() - start < kWaitMs) Sleep(1);
    writer.AppendInPieces(first, {16384}, 65536);  // 2 Mb/s
  });
  const HRESULT hr = graph.ConnectInput();
  recorder.join();
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(finished.OutputCount(), graph.OutputCount());
  for (int i = 0; i < graph.OutputCount(); ++i) EXPECT_EQ(finished.OutputName(i), graph.OutputName(i)) << i;
  ASSERT_EQ(S_OK, graph.ConnectOutputs());
  ASSERT_EQ(S_OK, graph.Run());
  EXPECT_TRUE(WaitForLiveEdge(graph.Filter()));
  ASSERT_EQ(S_OK, graph.Stop());
  ExpectNoEndAndNoError();
}

// The sample records from a record index on.
std::vector<CaptureRecord> SamplesAfter(const std::vector<CaptureRecord>& records, size_t from) {
  std::vector<CaptureRecord> samples;
  for (size_t i = from; i < records.size(); ++i) {
    if (records[i].kind == CaptureRecord::kSample) samples.push_back(records[i]);
  }
  return samples;
}

// The finished file's video samples, played through the system's own source.
std::vector<CaptureRecord> FinishedVideo(const std::string& relative) {
  CWineGraph finished;
  EXPECT_EQ(S_OK, finished.Create());
  EXPECT_EQ(S_OK, finished.AddFileSource(CLSID_AsyncReader, SourceFile(relative)));
  EXPECT_EQ(S_OK, finished.ConnectInput());
  EXPECT_EQ(S_OK, finished.ConnectOutputs());
  const int video = finished.OutputIndex(L"Video");
  DemuxedStream demuxed;
  if (video < 0 || !FindDemuxedStream("0xE0", &demuxed)) return {};
  EXPECT_EQ(S_OK, finished.Run());
  EXPECT_TRUE(finished.Sink(video)->WaitForBytes(demuxed.size, kWaitMs));
  EXPECT_EQ(S_OK, finished.Stop());
  return SamplesAfter(finished.Sink(video)->Records(), 0);
}

// A seek while the recording is being written lands shortly before the
// target (the search stops 0.5 to 0.75 s before it, or once its interval is
// narrower than 128 KiB), and from there the video is the finished file's,
// sample for sample, with times relative to the target.
TEST_F(GrowingPlayback, ASeekWhileItIsWrittenPlaysOnAsTheFinishedFile) {
  const std::vector<CaptureRecord> finished = FinishedVideo("host/sample/sample.vob");
  ASSERT_GT(finished.size(), 1000u);
  constexpr REFERENCE_TIME kTarget = 10 * kSecond;

  const std::vector<uint8_t> recording = qor_test::ReadWholeFile(SourceFileHere("host/sample/sample.vob"));
  // About 12 of the 20 seconds are there when the seek comes.
  qor_test::CTempFile writer(std::vector<uint8_t>(recording.begin(), recording.begin() + 3000000));
  ASSERT_TRUE(writer.Ok());
  ASSERT_NO_FATAL_FAILURE(Build(writer.WidePath()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  const int video = graph.OutputIndex(L"Video");
  ASSERT_GE(video, 0);
  ASSERT_EQ(S_OK, graph.Run());
  EXPECT_EQ(S_OK, graph.SeekOnceDelivering(video, kTarget, kWaitMs));
  const size_t from = AfterLastFlush(graph.Sink(video)->Records());
  ASSERT_GT(from, 0u);
  const LONG before = static_cast<LONG>(SamplesFrom(graph.Sink(video)->Records(), 0) -
                                        SamplesFrom(graph.Sink(video)->Records(), from));
  writer.AppendOnThread(recording, {65537, 3001, 999, 131071}, 2000);

  // Where the seek landed in the finished file: at the sample equal to the
  // first one after the flush.
  ASSERT_TRUE(graph.Sink(video)->WaitForSamples(before + 1, kWaitMs));
  writer.Join();
  std::vector<CaptureRecord> after = SamplesAfter(graph.Sink(video)->Records(), from);
  ASSERT_FALSE(after.empty());
  size_t landing = finished.size();
  for (size_t k = 0; k < finished.size() && landing == finished.size(); ++k) {
    if (finished[k].data == after[0].data && finished[k].hrTime == after[0].hrTime &&
        (FAILED(after[0].hrTime) || finished[k].rtStart - kTarget == after[0].rtStart)) {
      landing = k;
    }
  }
  ASSERT_LT(landing, finished.size()) << "the first sample after the seek is none of the finished file's";
  const LONG expected = before + static_cast<LONG>(finished.size() - landing);
  EXPECT_TRUE(graph.Sink(video)->WaitForSamples(expected, kWaitMs));
  ASSERT_EQ(S_OK, graph.Stop());

  after = SamplesAfter(graph.Sink(video)->Records(), from);
  ASSERT_EQ(finished.size() - landing, after.size());
  bool timed = false;
  for (size_t i = 0; i < after.size(); ++i) {
    const CaptureRecord& want = finished[landing + i];
    ASSERT_EQ(want.data, after[i].data) << i;
    ASSERT_EQ(want.hrTime, after[i].hrTime) << i;
    if (FAILED(want.hrTime)) continue;
    EXPECT_EQ(want.rtStart - kTarget, after[i].rtStart) << i;
    EXPECT_EQ(want.rtStop - kTarget, after[i].rtStop) << i;
    if (!timed) {
      EXPECT_GE(after[i].rtStart, -15000000);
      EXPECT_LE(after[i].rtStart, -5000000);
      timed = true;
    }
  }
  EXPECT_TRUE(timed);
  ExpectNoEndAndNoError();
}

// Stopping while the reader polls the length of a recording that has not
// grown for a while: Stop returns, and nothing ended the stream or failed.
TEST_F(GrowingPlayback, StopsCleanlyWhileTheReaderWaitsAtTheLiveEdge) {
  const std::vector<uint8_t> recording = qor_test::ReadWholeFile(SourceFileHere("tests/data/recording/recording.vob"));
  // Three buffers and a little more: the reader reads three, then the rest
  // once it has waited at the live edge, and waits.
  qor_test::CTempFile writer(std::vector<uint8_t>(recording.begin(), recording.begin() + 3 * 65536 + 3392));
  ASSERT_TRUE(writer.Ok());
  ASSERT_NO_FATAL_FAILURE(Build(writer.WidePath()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_EQ(S_OK, graph.Run());
  ASSERT_TRUE(WaitForLiveEdge(graph.Filter()));
  EXPECT_EQ(4, Counters(info).cAlignedReads);
  ASSERT_EQ(S_OK, graph.Stop());
  ExpectNoEndAndNoError();
  // Stopped, the reader asks nothing more: two of its polling periods pass
  // without a question.
  const QOR_FILE_SOURCE_COUNTERS stopped = Counters(info);
  Sleep(250);
  EXPECT_EQ(stopped.cLengthQueries, Counters(info).cLengthQueries);
}

// A source that states an alignment of 512 bytes: the splitter settles on
// an allocator of that alignment and reads in its units; the outputs are
// those of any other source.
TEST_F(GrowingPlayback, TheSplitterHonoursTheAlignmentTheSourceStates) {
  ASSERT_NO_FATAL_FAILURE(Build(SourceFile("tests/data/recording/recording.vob")));
  ASSERT_EQ(S_OK, info->SetAlignment(512));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, info->SetAlignment(1));
  ASSERT_EQ(S_OK, graph.Run());
  StopAndCompare(LinuxReference("play-recording"));
  EXPECT_GT(Counters(info).cAlignedReads, 0);
}

}  // namespace
