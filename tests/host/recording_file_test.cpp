// The recording as the host sees it: only a regular file is taken (a FIFO
// is refused without waiting for a writer), its size comes from the open
// file (a rename or delete changes nothing), and a read lease tells
// whether someone still has it open for writing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/graph/recording_file.h"
#include "program_support.h"

namespace {

using host_test::CTempDir;
using host_test::Contains;
using host_test::WriteFile;

TEST(RecordingFile, OnlyARegularFileIsTaken) {
  CTempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {dir.File("fifo"), "it is a FIFO (named pipe); the filter reads a recording from a regular file"},
      {dir.Path(), "Is a directory"},
      {dir.File("none.vob"), "No such file or directory"},
      {"/dev/null", "it is a character device"},
  };
  for (const Case& c : cases) {
    CRecordingFile file;
    std::string error;
    // A FIFO without a writer would block a plain open for ever.
    EXPECT_FALSE(file.Open(c.path, &error)) << c.path;
    EXPECT_TRUE(Contains(error, c.message)) << error;
    EXPECT_TRUE(Contains(error, c.path)) << error;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(CheckRegularFile(c.path, &error));
  }
}

TEST(RecordingFile, TheSizeComesFromTheOpenFile) {
  CTempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("rec.vob"), std::vector<uint8_t>(1000, 1)));
  CRecordingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir.File("rec.vob"), &error)) << error;
  EXPECT_EQ(file.Size(), 1000);
  ASSERT_EQ(rename(dir.File("rec.vob").c_str(), dir.File("moved.vob").c_str()), 0);
  EXPECT_EQ(file.Size(), 1000);
  ASSERT_EQ(unlink(dir.File("moved.vob").c_str()), 0);
  EXPECT_EQ(file.Size(), 1000);
}

TEST(RecordingFile, ALeaseTellsWhetherAWriterHasItOpen) {
  CTempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("rec.vob"), std::vector<uint8_t>(10, 1)));
  CRecordingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir.File("rec.vob"), &error)) << error;
  const WriterState before = file.Writer();
  if (before == WRITER_UNKNOWN) GTEST_SKIP() << "this file system grants no read lease";
  EXPECT_EQ(before, WRITER_CLOSED);
  const int writer = open(dir.File("rec.vob").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(file.Writer(), WRITER_OPEN);
  ASSERT_EQ(write(writer, "x", 1), 1);
  EXPECT_EQ(file.Size(), 11);
  close(writer);
  EXPECT_EQ(file.Writer(), WRITER_CLOSED);
  // Opening for reading is no writing.
  const int reader = open(dir.File("rec.vob").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(file.Writer(), WRITER_CLOSED);
  close(reader);
}

}  // namespace
