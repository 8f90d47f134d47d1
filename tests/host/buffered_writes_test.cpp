// The host's outputs gather bytes before they write them: the buffer writes
// when it is full, sends what fills a whole buffer straight on, writes after
// its oldest byte has waited long enough, and keeps a failed write's error.
// The index rows it carries are made without the C library's formatting and
// read as they did with it. A stream writer's files go out at the live edge
// (the host's flush, while the reader is at the live edge) and at the end;
// the program stream on a pipe also after a while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/monotonic_clock.h"
#include "host/common/output_buffer.h"
#include "host/formats/index_row.h"
#include "host/formats/muxed_output.h"
#include "host/player/playback.h"
#include "host/sinks/stream_writer.h"
#include "program_support.h"

namespace {

using host_test::CTempDir;
using host_test::ReadWholeFile;

long long SizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// One step of a script: append `cb` bytes at `nowMs`, or (cb < 0) flush
// once the oldest byte has waited 50 ms at nowMs, or (cb == 0) flush; then
// the file holds `written` bytes.
struct Step {
  long cb;
  LONGLONG nowMs;
  long long written;
};

struct BufferCase {
  const char* name;
  size_t capacity;
  std::vector<Step> steps;
};

constexpr long kFlushIfOld = -1;
constexpr long kFlush = 0;

const BufferCase kBufferCases[] = {
    {"FillsThenWrites", 8, {{3, 0, 0}, {4, 0, 0}, {3, 0, 8}, {kFlush, 0, 10}, {kFlush, 0, 10}}},
    {"AWholeBufferGoesStraightOn", 8, {{20, 0, 20}, {8, 0, 28}, {2, 0, 28}, {kFlush, 0, 30}}},
    {"TopsUpBeforeALongAppend", 8, {{3, 0, 0}, {20, 0, 23}, {kFlush, 0, 23}}},
    {"TopsUpAndKeepsTheRest", 8, {{3, 0, 0}, {7, 0, 8}, {kFlush, 0, 10}}},
    {"NoCapacityWritesEveryAppend", 0, {{3, 0, 3}, {1, 0, 4}, {kFlush, 0, 4}}},
    // The age counts from the oldest byte held; a flush starts it afresh.
    {"WritesOnceTheOldestByteHasWaited",
     100,
     {{5, 1000, 0}, {5, 1040, 0}, {kFlushIfOld, 1049, 0}, {kFlushIfOld, 1050, 10}, {5, 1060, 10},
      {kFlushIfOld, 1100, 10}, {kFlushIfOld, 1110, 15}, {kFlushIfOld, 5000, 15}}},
    // Bytes left over after a full buffer went out came now, not when the
    // buffer began.
    {"TheRestOfAFullBufferIsNew", 8, {{6, 0, 0}, {4, 70, 8}, {kFlushIfOld, 100, 8}, {kFlushIfOld, 120, 10}}},
};

class OutputBufferTest : public ::testing::TestWithParam<BufferCase> {};

TEST_P(OutputBufferTest, WritesWhatItShouldWhenItShould) {
  CTempDir dir;
  const int fd = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  COutputBuffer buffer(GetParam().capacity);
  buffer.SetFd(fd);
  std::vector<uint8_t> sent;
  uint8_t next = 0;
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    if (step.cb > 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(step.cb));
      for (uint8_t& b : bytes) b = next++;
      ASSERT_EQ(buffer.Append(bytes.data(), bytes.size(), step.nowMs), 0) << "step " << i;
      sent.insert(sent.end(), bytes.begin(), bytes.end());
    } else if (step.cb == kFlushIfOld) {
      ASSERT_EQ(buffer.FlushIfOlder(step.nowMs, 50), 0) << "step " << i;
    } else {
      ASSERT_EQ(buffer.Flush(), 0) << "step " << i;
    }
    ASSERT_EQ(SizeOf(fd), step.written) << "step " << i;
    ASSERT_EQ(buffer.Pending(), sent.size() - static_cast<size_t>(step.written)) << "step " << i;
  }
  close(fd);
  const std::vector<uint8_t> back = ReadWholeFile(dir.File("out"));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), sent.begin())) << "the bytes came out of order";
}

INSTANTIATE_TEST_SUITE_P(Scripts, OutputBufferTest, ::testing::ValuesIn(kBufferCases),
                         [](const ::testing::TestParamInfo<BufferCase>& info) { return info.param.name; });

TEST(OutputBuffer, AFailedWriteIsKept) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  COutputBuffer buffer(8);
  buffer.SetFd(fd);
  const uint8_t bytes[20] = {};
  EXPECT_EQ(buffer.Append(bytes, 3, 0), 0);
  EXPECT_EQ(buffer.Flush(), ENOSPC);
  EXPECT_EQ(buffer.Pending(), 0u);
  EXPECT_EQ(buffer.Append(bytes, 3, 0), ENOSPC);
  EXPECT_EQ(buffer.Pending(), 0u);
  EXPECT_EQ(buffer.Flush(), ENOSPC);
  EXPECT_EQ(buffer.Error(), ENOSPC);
  // A buffer that fills fails in the Append that filled it.
  COutputBuffer filling(8);
  filling.SetFd(fd);
  EXPECT_EQ(filling.Append(bytes, 5, 0), 0);
  EXPECT_EQ(filling.Append(bytes, 5, 0), ENOSPC);
  close(fd);
}

// The rows read as the C library wrote them: "%s\t%s\t%zu\t%d\n" with the
// times as PRId64 or "-".
TEST(IndexRow, ReadsAsPrintfWroteIt) {
  struct Row {
    bool bHasStart;
    REFERENCE_TIME start;
    bool bHasStop;
    REFERENCE_TIME stop;
    size_t cb;
    bool bSync;
  };
  const Row kRows[] = {
      {true, 0, true, 400000, 2048, true},
      {true, -50000, false, 0, 7, false},
      {false, 0, false, 0, 0, false},
      {true, INT64_MIN, true, INT64_MAX, SIZE_MAX, true},
      {true, 199600000, true, 200000000, 65536, false},
      {false, 123, true, -1, 1, true},
      {true, 9, true, 10, 10, false},
  };
  for (const Row& r : kRows) {
    char want[128], start[24] = "-", stop[24] = "-";
    if (r.bHasStart) std::snprintf(start, sizeof(start), "%" PRId64, static_cast<int64_t>(r.start));
    if (r.bHasStop) std::snprintf(stop, sizeof(stop), "%" PRId64, static_cast<int64_t>(r.stop));
    const int cbWant = std::snprintf(want, sizeof(want), "%s\t%s\t%zu\t%d\n", start, stop, r.cb, r.bSync ? 1 : 0);
    char got[kIndexRowMax];
    const size_t cbGot = FormatIndexRow(got, r.bHasStart, r.start, r.bHasStop, r.stop, r.cb, r.bSync);
    EXPECT_EQ(std::string(got, cbGot), std::string(want, static_cast<size_t>(cbWant)));
  }
  EXPECT_STREQ(kIndexHeader, "start\tstop\tlength\tsync\n");
}

// Files wait for the host's flush at the live edge (or the end); then both
// the stream and its index hold every sample written so far.
TEST(StreamWriterBuffers, FilesGoOutAtTheLiveEdge) {
  CTempDir dir;
  CStreamWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(STREAM_WRITER_FILES, dir.Path(), "00-Video", "m2v", &error)) << error;
  const std::vector<uint8_t> sample(3000, 0x5A);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(writer.Write(sample.data(), static_cast<LONG>(sample.size()), true, i * 400000, false, 0, true), S_OK);
  }
  const std::string stream = dir.File("00-Video.m2v"), index = dir.File("00-Video.tsv");
  EXPECT_TRUE(ReadWholeFile(stream).empty());
  EXPECT_TRUE(ReadWholeFile(index).empty());
  // Standard output's age rule is not the files'.
  writer.Flush(MonotonicMs() + 60000, false);
  EXPECT_TRUE(ReadWholeFile(stream).empty());
  writer.Flush(MonotonicMs(), true);
  EXPECT_EQ(ReadWholeFile(stream).size(), 30000u);
  std::string header;
  EXPECT_EQ(host_test::ReadIndex(index, &header).size(), 10u);
  EXPECT_EQ(header, "start\tstop\tlength\tsync");
  ASSERT_EQ(writer.Write(sample.data(), 100, false, 0, false, 0, false), S_OK);
  ASSERT_TRUE(writer.Close(&error)) << error;
  EXPECT_EQ(ReadWholeFile(stream).size(), 30100u);
  EXPECT_EQ(host_test::ReadIndex(index, &header).size(), 11u);
}

// The host flushes while the reader follows the end of the data, not while
// it works through what was written before.
TEST(Playback, FlushesAtTheLiveEdge) {
  struct Case {
    bool bRunning, bWaiting;
    LONGLONG fileSize, position;
    bool bAtEdge;
  };
  const Case kCases[] = {
      {true, true, 1000000, 1000000, true},    // waits with everything handed over
      {true, false, 1000000, 1000000, true},   // about to wait
      {true, false, 1000000, 934465, true},    // less than a read ahead: read as it comes
      {true, false, 1000000, 934464, false},   // a whole read ahead
      {true, false, 600000000, 1000000, false},  // working through a finished file
      {true, true, 1000000, 500000, true},     // waits (the file grew since it looked)
      {false, true, 1000000, 1000000, false},  // no run
  };
  for (const Case& c : kCases) {
    RunObservation o;
    o.reader.bRunning = c.bRunning;
    o.reader.bWaiting = c.bWaiting;
    o.reader.llPosition = c.position;
    o.fileSize = c.fileSize;
    EXPECT_EQ(CPlayback::AtLiveEdge(o), c.bAtEdge) << c.fileSize << " " << c.position;
  }
}

// The program stream for a pipe goes out once its oldest byte has waited
// long enough or the host flushes it at the live edge, and Finish writes the rest.
TEST(MuxedOutputBuffers, AfterAWhileAtTheLiveEdgeAndAtTheEnd) {
  CTempDir dir;
  const int fd = open(dir.File("out.mpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  CMuxedOutput out(fd, COutputBuffer::kStreamBytes);
  const int video = out.AddStream(MUX_VIDEO);
  const std::vector<uint8_t> data(1000, 0x11);
  // The first sample's packs are new: nothing has waited.
  ASSERT_EQ(out.Write(video, data.data(), data.size(), true, 0), 0);
  EXPECT_EQ(SizeOf(fd), 0);
  ASSERT_EQ(out.Flush(MonotonicMs() + COutputBuffer::kPipeMaxAgeMs, false), 0);
  const long long first = SizeOf(fd);
  EXPECT_GT(first, 1000);
  ASSERT_EQ(out.Write(video, data.data(), data.size(), true, 400000), 0);
  ASSERT_EQ(out.Flush(0, true), 0);
  const long long second = SizeOf(fd);
  EXPECT_GT(second, first + 1000);
  ASSERT_EQ(out.Finish(), 0);
  EXPECT_EQ(SizeOf(fd), second + 4);  // the end code
  close(fd);

  // A flush that fails leaves its error for every later call.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  CMuxedOutput failing(full, COutputBuffer::kStreamBytes);
  const int stream = failing.AddStream(MUX_VIDEO);
  ASSERT_EQ(failing.Write(stream, data.data(), data.size(), true, 0), 0);
  EXPECT_EQ(failing.Error(), 0);
  EXPECT_EQ(failing.Flush(0, true), ENOSPC);
  EXPECT_EQ(failing.Error(), ENOSPC);
  EXPECT_EQ(failing.Write(stream, data.data(), data.size(), true, 400000), ENOSPC);
  EXPECT_EQ(failing.Finish(), ENOSPC);
  close(full);
}

}  // namespace
