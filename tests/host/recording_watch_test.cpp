// The recording as the rule that ends a run sees it: its last change from
// the modification time at the first look, then from growth and events; a
// writer from the lease, or from the events where no lease can be had;
// another file renamed over the path noticed, a deletion not taken for one;
// and, before anything is played, the path's new file followed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/graph/recording_watch.h"
#include "program_support.h"

namespace {

using host_test::CTempDir;
using host_test::WriteFile;

constexpr LONGLONG kNow = 10000000;  // the host's clock at the first look

struct Recording {
  CTempDir dir;
  std::string path = dir.File("rec.vob");
  CRecordingFile file;
  std::unique_ptr<CRecordingWatch> watch;
  bool Open() {
    std::string error;
    if (!WriteFile(path, std::vector<uint8_t>(1000, 1)) || !file.Open(path, &error)) return false;
    watch.reset(new CRecordingWatch(&file, path));
    watch->Start(kNow);
    return true;
  }
};

TEST(RecordingWatch, TheFirstLookCountsFromTheModificationTime) {
  Recording r;
  ASSERT_TRUE(r.Open());
  // WriteFile dates the file an hour back.
  const RecordingLook look = r.watch->Look(kNow + 5, false);
  EXPECT_NEAR(static_cast<double>(look.changedMs), static_cast<double>(kNow - 3600000), 5000.0);
  EXPECT_EQ(look.size, 1000);
  EXPECT_FALSE(look.pathNamesAnother);
}

TEST(RecordingWatch, GrowthAndACloseAfterWritingAreChanges) {
  Recording r;
  ASSERT_TRUE(r.Open());
  const int writer = open(r.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "x", 1), 1);
  RecordingLook look = r.watch->Look(kNow + 100, true);
  EXPECT_EQ(look.changedMs, kNow + 100);
  EXPECT_EQ(look.size, 1001);
  EXPECT_TRUE(look.evidence != WRITER_FROM_LEASE || look.writer == WRITER_OPEN);
  // Nothing new: the change stays where it was.
  look = r.watch->Look(kNow + 200, false);
  EXPECT_EQ(look.changedMs, kNow + 100);
  close(writer);
  look = r.watch->Look(kNow + 300, true);
  EXPECT_EQ(look.changedMs, kNow + 300);
  EXPECT_TRUE(look.evidence != WRITER_FROM_LEASE || look.writer == WRITER_CLOSED);
}

// Where no lease can be had (the seam of a file of another user), the
// events tell: a write and no close after it holds the file.
TEST(RecordingWatch, WithoutALeaseTheEventsTellTheWriter) {
  ASSERT_EQ(setenv("QOR_HOST_NO_LEASE", "1", 1), 0);
  Recording r;
  const bool bOpened = r.Open();
  unsetenv("QOR_HOST_NO_LEASE");
  ASSERT_TRUE(bOpened);
  RecordingLook look = r.watch->Look(kNow + 1, true);
  EXPECT_EQ(look.writer, WRITER_UNKNOWN);
  EXPECT_EQ(look.evidence, WRITER_FROM_NOTHING);
  const int writer = open(r.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "x", 1), 1);
  look = r.watch->Look(kNow + 2, true);
  EXPECT_EQ(look.writer, WRITER_OPEN);
  EXPECT_EQ(look.evidence, WRITER_FROM_EVENTS);
  close(writer);
  look = r.watch->Look(kNow + 3, true);
  EXPECT_EQ(look.writer, WRITER_CLOSED);
  EXPECT_EQ(look.evidence, WRITER_FROM_EVENTS);
  EXPECT_EQ(look.changedMs, kNow + 3);
}

TEST(RecordingWatch, AnotherFileRenamedOverThePathIsNoticedADeletionIsNot) {
  Recording r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(unlink(r.path.c_str()), 0);
  RecordingLook look = r.watch->Look(kNow + 1, false);
  EXPECT_FALSE(look.pathNamesAnother);
  EXPECT_EQ(look.size, 1000);
  ASSERT_TRUE(WriteFile(r.dir.File("new.vob"), std::vector<uint8_t>(500, 2)));
  ASSERT_EQ(rename(r.dir.File("new.vob").c_str(), r.path.c_str()), 0);
  look = r.watch->Look(kNow + 2, false);
  EXPECT_TRUE(look.pathNamesAnother);
  EXPECT_EQ(look.changedMs, kNow + 2);
  // The open file is still the one looked at.
  EXPECT_EQ(look.size, 1000);
  look = r.watch->Look(kNow + 3, false);
  EXPECT_TRUE(look.pathNamesAnother);
  EXPECT_EQ(look.changedMs, kNow + 2);
}

TEST(RecordingWatch, FollowingThePathTakesItsNewFile) {
  Recording r;
  ASSERT_TRUE(r.Open());
  ASSERT_TRUE(WriteFile(r.dir.File("new.vob"), std::vector<uint8_t>(500, 2)));
  ASSERT_EQ(rename(r.dir.File("new.vob").c_str(), r.path.c_str()), 0);
  ASSERT_TRUE(r.watch->Look(kNow + 1, false).pathNamesAnother);
  std::string error;
  ASSERT_TRUE(r.watch->FollowPath(kNow + 2, &error)) << error;
  const RecordingLook look = r.watch->Look(kNow + 3, false);
  EXPECT_FALSE(look.pathNamesAnother);
  EXPECT_EQ(look.size, 500);
  EXPECT_EQ(look.changedMs, kNow + 2);
  FileIdentity open, named;
  ASSERT_TRUE(r.file.Identity(&open));
  ASSERT_TRUE(CRecordingFile::IdentityOfPath(r.path, &named));
  EXPECT_EQ(open, named);
  // A path that names nothing leaves the open file as it was.
  ASSERT_EQ(unlink(r.path.c_str()), 0);
  EXPECT_FALSE(r.watch->FollowPath(kNow + 4, &error));
  EXPECT_TRUE(r.file.IsOpen());
  EXPECT_EQ(r.file.Size(), 500);
}

}  // namespace
