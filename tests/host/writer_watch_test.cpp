// What a file's events tell of its writers, as recorders behave: one that
// keeps the file open and writes now and then holds it; one that reopens it
// for every piece releases it with every close; a reader changes nothing;
// a rename is a change and the watch stays on the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/graph/writer_watch.h"
#include "program_support.h"

namespace {

using host_test::CTempDir;
using host_test::WriteFile;

// One step a process does to the file, then the look the host takes.
enum Step {
  STEP_OPEN_FOR_WRITING,  // a writer opens the file (no write yet)
  STEP_WRITE,             // ... and writes a piece
  STEP_CLOSE,             // ... and closes it
  STEP_READ,              // a reader opens, reads and closes it
  STEP_RENAME,            // the file is renamed (the watch stays on it)
  STEP_WRITE_RENAMED,     // a writer appends through the new name and closes
};

struct WatchCase {
  const char* name;
  std::vector<Step> steps;
  bool held;           // after the last step
  bool sawClose;
  int lastChangeStep;  // the step whose look stamped the latest change, -1: none
};

const WatchCase kCases[] = {
    {"NothingHappened", {}, false, false, -1},
    {"AnOpenWithoutAWriteIsNotSeen", {STEP_OPEN_FOR_WRITING}, false, false, -1},
    {"AWriterThatKeepsTheFileOpenHoldsIt", {STEP_OPEN_FOR_WRITING, STEP_WRITE, STEP_WRITE}, true, false, 2},
    {"ItsCloseReleasesIt", {STEP_OPEN_FOR_WRITING, STEP_WRITE, STEP_CLOSE}, false, true, 2},
    {"AWriterThatReopensHoldsItWhileItWrites",
     {STEP_OPEN_FOR_WRITING, STEP_WRITE, STEP_CLOSE, STEP_OPEN_FOR_WRITING, STEP_WRITE}, true, true, 4},
    {"AReaderChangesNothing", {STEP_OPEN_FOR_WRITING, STEP_WRITE, STEP_CLOSE, STEP_READ}, false, true, 2},
    {"ARenameIsAChange", {STEP_OPEN_FOR_WRITING, STEP_WRITE, STEP_CLOSE, STEP_RENAME}, false, true, 3},
    {"TheWatchStaysOnTheFileAfterARename", {STEP_RENAME, STEP_WRITE_RENAMED}, false, true, 1},
};

class WriterWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WriterWatchTest, TellsWhatTheEventsSay) {
  const WatchCase& c = GetParam();
  CTempDir dir;
  const std::string path = dir.File("rec.vob"), moved = dir.File("moved.vob");
  ASSERT_TRUE(WriteFile(path, std::vector<uint8_t>(1000, 1)));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CWriterWatch watch;
  ASSERT_TRUE(watch.Start(fd));
  EXPECT_EQ(watch.LastChangeMs(), -1);
  int writer = -1;
  std::string name = path;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    switch (c.steps[i]) {
      case STEP_OPEN_FOR_WRITING:
        writer = open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        break;
      case STEP_WRITE:
        ASSERT_EQ(write(writer, "piece", 5), 5);
        break;
      case STEP_CLOSE:
        close(writer);
        writer = -1;
        break;
      case STEP_READ: {
        const int reader = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        char b[16];
        ASSERT_GT(read(reader, b, sizeof(b)), 0);
        close(reader);
        break;
      }
      case STEP_RENAME:
        ASSERT_EQ(rename(name.c_str(), moved.c_str()), 0);
        name = moved;
        break;
      case STEP_WRITE_RENAMED: {
        const int w = open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(write(w, "piece", 5), 5);
        close(w);
        break;
      }
    }
    // The host's clock at this look: 1000 ms per step.
    watch.Take(static_cast<LONGLONG>(i + 1) * 1000);
  }
  EXPECT_EQ(watch.WriterHolds(), c.held);
  EXPECT_EQ(watch.SawWriterClose(), c.sawClose);
  EXPECT_EQ(watch.LastChangeMs(), c.lastChangeStep < 0 ? -1 : (c.lastChangeStep + 1) * 1000);
  if (writer >= 0) close(writer);
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Recorders, WriterWatchTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

TEST(WriterWatch, NothingToWatchWithoutADescriptor) {
  CWriterWatch watch;
  EXPECT_FALSE(watch.Start(-1));
  EXPECT_FALSE(watch.Watching());
  watch.Take(5);
  EXPECT_FALSE(watch.WriterHolds());
}

}  // namespace
