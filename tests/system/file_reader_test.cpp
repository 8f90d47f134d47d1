// The reader over a growing file: lengths, synchronous and aligned reads,
// the request queue with its flushes, and the counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "byte_pattern.h"
#include "platform/base/com_ref.h"
#include "platform.h"
#include "platform/system/system_objects.h"
#include "test_sample.h"

namespace {

// Drives the file reader against real temporary files whose bytes follow a pattern tied to file
// position, so a read shows both what arrived and where it came from. Tests open a file through
// the fixture, then read with SyncRead, with SyncReadAligned, or with Request followed by
// WaitForNext. The last two kinds take their byte range from the sample's times, where kUnits time
// units stand for one byte. A second interface on the same reader sets the alignment and exposes
// counters, which add up until they are reset, so the totals a test expects depend on every
// earlier call in it.
constexpr LONGLONG kUnits = 10000000;

// A reader over a temporary file, released at the end of the test.
struct ReaderFixture : public ::testing::Test {
  // Has to return void, because the ASSERT macros leave the function with a plain return.
  void Open(LONGLONG cbInitial) {
    file = std::make_unique<qor_test::CTempFile>(PatternBytes(0, cbInitial));
    ASSERT_EQ(S_OK, QorCreateFileReader(file->WidePath().c_str(), IID_IAsyncReader, reader.ReceiveVoid()));
    ASSERT_EQ(S_OK, reader.As(IID_IQorFileSourceInfo, &info));
  }
  QOR_FILE_SOURCE_COUNTERS Counters() {
    // ASSERT cannot be used in a function that returns a value, so a failure here is only recorded
    // and the caller goes on with the struct, which starts zeroed.
    QOR_FILE_SOURCE_COUNTERS c = {};
    EXPECT_EQ(S_OK, info->GetCounters(&c));
    return c;
  }

  // Declared first so that it is destroyed last: members go in reverse order, and both references
  // to the reader are gone before the temporary file object is.
  std::unique_ptr<qor_test::CTempFile> file;
  CComRef<IAsyncReader> reader;
  CComRef<IQorFileSourceInfo> info;
};

TEST(FileReaderCreate, MissingFileIsReported) {
  IAsyncReader* reader = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            QorCreateFileReader(L"/nonexistent/qor/file.mpg", IID_IAsyncReader, reinterpret_cast<void**>(&reader)));
  EXPECT_EQ(nullptr, reader);
}

// A name outside ASCII, given properly as UTF-32 or widened byte by byte
// from its UTF-8 form, opens the same file.
TEST(FileReaderCreate, OpensNamesOutsideAscii) {
  const std::string suffix = "_\xc3\xa4\xe2\x82\xac.mpg";  // "_ä€.mpg" in UTF-8
  qor_test::CTempFile file(std::vector<uint8_t>{'a', 'b', 'c'}, suffix);
  ASSERT_TRUE(file.Ok());
  const std::string& path = file.Path();
  // Whatever precedes the suffix. It is widened one char at a time below, which gives the right
  // characters for ASCII only, hence the check that follows.
  const std::string folder = path.substr(0, path.size() - suffix.size());
  ASSERT_TRUE(std::all_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << "the temporary folder's name is not ASCII: " << folder;
  std::wstring proper = std::wstring(folder.begin(), folder.end()) + L"_\u00e4\u20ac.mpg";
  std::wstring widened(path.begin(), path.end());
  // Where char is signed, the range constructor above sign-extends bytes from 0x80 up. Going
  // through unsigned char stores 0xc3 as 0x00c3, the byte-by-byte form the reader is meant to
  // accept.
  for (int i = 0; i < static_cast<int>(widened.size()); ++i) widened[i] = static_cast<unsigned char>(path[i]);
  for (const std::wstring& name : {proper, widened}) {
    IAsyncReader* reader = nullptr;
    ASSERT_EQ(S_OK, QorCreateFileReader(name.c_str(), IID_IAsyncReader, reinterpret_cast<void**>(&reader)));
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(S_OK, reader->Length(&total, &available));
    EXPECT_EQ(3, total);
    reader->Release();
  }
}

using FileReaderTest = ReaderFixture;

TEST_F(FileReaderTest, LengthFollowsTheFileAtEveryCall) {
  Open(1000);
  LONGLONG total = -1, available = -1;
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(1000, total);
  EXPECT_EQ(1000, available);
  // The reader stays open during the append. The next Length has to ask the file again, since a
  // size remembered from opening would still say 1000 instead of 1000 + 234 = 1234.
  AppendPattern(file.get(), 234);
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(1234, total);
  EXPECT_EQ(1234, available);
  EXPECT_EQ(2, Counters().cLengthQueries);
}

TEST_F(FileReaderTest, SyncReadReportsShortReadsAtTheEnd) {
  Open(10000);
  // A read that crosses the end is a short success, not an error: 100 bytes from 9950 would reach
  // 10050, so 50 arrive with S_FALSE. Starting at or beyond the end gives S_FALSE with nothing,
  // while a zero-length read inside the file is S_OK.
  struct Case {
    LONGLONG position;
    LONG length;
    HRESULT hr;
    LONG cbValid;  // bytes that must match the pattern
  } cases[] = {
      {0, 100, S_OK, 100},       {9900, 100, S_OK, 100},   {9950, 100, S_FALSE, 50},
      {10000, 10, S_FALSE, 0},   {20000, 10, S_FALSE, 0},  {123, 0, S_OK, 0},
  };
  for (const Case& c : cases) {
    // The extra byte keeps data() pointing at real storage in the zero-length case, where an empty
    // vector may return null.
    std::vector<BYTE> buffer(static_cast<size_t>(c.length) + 1, 0xEE);
    EXPECT_EQ(c.hr, reader->SyncRead(c.position, c.length, buffer.data())) << c.position;
    EXPECT_TRUE(MatchesPattern(buffer.data(), c.position, c.cbValid)) << c.position;
  }
  std::vector<BYTE> buffer(10);
  EXPECT_EQ(E_INVALIDARG, reader->SyncRead(-1, 10, buffer.data()));
  QOR_FILE_SOURCE_COUNTERS c = Counters();
  // Six table cases plus the refused negative position: a rejected call is counted too. cbRead
  // adds up only the bytes delivered, not those asked for.
  EXPECT_EQ(7, c.cSyncReads);
  EXPECT_EQ(100 + 100 + 50, c.cbRead);
}

TEST_F(FileReaderTest, SyncReadAlignedTakesItsRangeFromTheTimes) {
  Open(100000);
  TestSample sample(65536);
  sample.SetRange(1000, 1000 + 65536);
  ASSERT_EQ(S_OK, reader->SyncReadAligned(&sample));
  EXPECT_EQ(65536, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 1000, 65536));

  // Past the end of what exists: the bytes there are, S_FALSE.
  sample.SetRange(65536, 131072);
  ASSERT_EQ(S_FALSE, reader->SyncReadAligned(&sample));
  // The range asks for 65536 bytes, but only 100000 - 65536 = 34464 exist after its start, and the
  // sample's actual length must say so.
  EXPECT_EQ(100000 - 65536, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 65536, 100000 - 65536));

  // Times that are not whole bytes are truncated to the byte.
  REFERENCE_TIME t1 = 10 * kUnits + 9999999, t2 = 20 * kUnits + 5;
  // t1 is 109,999,999 units, which divided by kUnits truncates to byte 10, and t2 is 200,000,005,
  // which truncates to byte 20. The read therefore covers bytes 10 to 19, ten in all.
  sample.SetTime(&t1, &t2);
  ASSERT_EQ(S_OK, reader->SyncReadAligned(&sample));
  EXPECT_EQ(10, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 10, 10));
  EXPECT_EQ(3, Counters().cAlignedReads);
}

TEST_F(FileReaderTest, SyncReadAlignedRefusesBadRanges) {
  Open(100000);
  // The refused values 3 and 0 must leave this 512 in force, because the misaligned cases below
  // depend on it.
  ASSERT_EQ(S_OK, info->SetAlignment(512));
  EXPECT_EQ(E_INVALIDARG, info->SetAlignment(3));
  EXPECT_EQ(E_INVALIDARG, info->SetAlignment(0));
  // Each failing row breaks one rule. For example, 513 to 1025 is still 512 bytes long, so only
  // its position is off, and 0 to 4096 is aligned but exceeds the 2048-byte sample.
  struct Case {
    LONGLONG start, stop;
    size_t misalign;
    bool timed;
    HRESULT hr;
  } cases[] = {
      {512, 1024, 0, true, S_OK},
      {513, 1025, 0, true, VFW_E_BADALIGN},         // position
      {512, 1000, 0, true, VFW_E_BADALIGN},         // length
      {512, 1024, 8, true, VFW_E_BADALIGN},         // buffer
      {0, 4096, 0, true, VFW_E_BUFFER_OVERFLOW},    // more than the sample holds
      {0, 512, 0, false, VFW_E_SAMPLE_TIME_NOT_SET},
      {1024, 512, 0, true, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    TestSample sample(2048, c.misalign);
    if (c.timed) sample.SetRange(c.start, c.stop);
    EXPECT_EQ(c.hr, reader->SyncReadAligned(&sample)) << c.start << " " << c.stop << " " << c.misalign;
    // Request checks the range before queuing and gives the same code as the synchronous call, so
    // a refused sample has nothing to collect.
    EXPECT_EQ(c.hr, reader->Request(&sample, 0)) << c.start << " " << c.stop << " " << c.misalign;
    // The accepted sample lives on this iteration's stack and the queue holds no reference to it,
    // so it must be taken back before it goes out of scope.
    if (c.hr == S_OK) {
      IMediaSample* done = nullptr;
      EXPECT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, nullptr));
      EXPECT_EQ(&sample, done);
    }
  }
}

TEST_F(FileReaderTest, RequestsCompleteInOrderWithTheirUserValues) {
  Open(50000);
  std::vector<std::unique_ptr<TestSample>> samples;
  for (int i = 0; i < 4; ++i) {
    // Held by pointer so that the sample's address stays the same when the vector grows; the
    // reader is still using it by then.
    samples.push_back(std::make_unique<TestSample>(10000));
    // The ranges start 15000 apart but are 10000 long, so they leave gaps and no two samples hold
    // the same part of the file.
    samples.back()->SetRange(i * 15000, i * 15000 + 10000);
    ASSERT_EQ(S_OK, reader->Request(samples.back().get(), 100 + i));
  }
  for (int i = 0; i < 4; ++i) {
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    HRESULT hr = reader->WaitForNext(INFINITE, &done, &user);
    ASSERT_EQ(samples[i].get(), done);
    EXPECT_EQ(static_cast<DWORD_PTR>(100 + i), user);
    // The last one runs past the end of the file (45000..55000).
    EXPECT_EQ(i < 3 ? S_OK : S_FALSE, hr);
    LONG expected = i < 3 ? 10000 : 5000;
    EXPECT_EQ(expected, done->GetActualDataLength());
    EXPECT_TRUE(MatchesPattern(samples[i]->Data(), i * 15000, expected));
    // The reader takes no references of its own on requested samples.
    EXPECT_EQ(1, samples[i]->Refs());
  }
  EXPECT_EQ(4, Counters().cRequests);
}

TEST_F(FileReaderTest, WaitForNextWithNothingPendingReturnsAtOnce) {
  Open(1000);
  // Both outputs start with values other than those expected, so the checks show that a timeout
  // clears them.
  IMediaSample* done = reinterpret_cast<IMediaSample*>(0x1);
  DWORD_PTR user = 77;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VFW_E_TIMEOUT, reader->WaitForNext(0, &done, &user));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_EQ(nullptr, done);
  EXPECT_EQ(0u, user);

  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VFW_E_TIMEOUT, reader->WaitForNext(60, &done, &user));
  // The lower bound leaves 5 ms of slack under the 60 ms asked for; the point is that the call
  // really waited.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(55));
  EXPECT_EQ(nullptr, done);
}

TEST_F(FileReaderTest, FlushHandsBackEveryRequestAndThenReturnsAtOnce) {
  // Six ranges of 65536 end at 393216, inside the file, so no request can come back short with
  // S_FALSE and the check on hr needs to allow only two codes.
  Open(400000);
  std::vector<std::unique_ptr<TestSample>> samples;
  for (int i = 0; i < 6; ++i) {
    samples.push_back(std::make_unique<TestSample>(65536));
    samples.back()->SetRange(i * 65536, (i + 1) * 65536);
    ASSERT_EQ(S_OK, reader->Request(samples.back().get(), i));
  }
  ASSERT_EQ(S_OK, reader->BeginFlush());
  TestSample late(16);
  late.SetRange(0, 16);
  EXPECT_EQ(VFW_E_WRONG_STATE, reader->Request(&late, 99));

  // Every request comes back, read or cancelled, in order, each at once;
  // then the queue is empty and the call still does not wait.
  std::vector<bool> seen(6, false);
  for (int i = 0; i < 6; ++i) {
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    HRESULT hr = reader->WaitForNext(INFINITE, &done, &user);
    ASSERT_NE(nullptr, done);
    // The user value indexes seen, so it must be in range before it is used.
    ASSERT_LT(user, 6u);
    EXPECT_FALSE(seen[user]);
    seen[user] = true;
    // How many reads finished before BeginFlush depends on timing, so either outcome is accepted
    // for each request.
    EXPECT_TRUE(hr == S_OK || hr == VFW_E_WRONG_STATE) << hr;
  }
  IMediaSample* none = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VFW_E_WRONG_STATE, reader->WaitForNext(INFINITE, &none, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_EQ(nullptr, none);
  // Request is refused until this call. The sample refused above was never queued, so it can be
  // submitted again below.
  ASSERT_EQ(S_OK, reader->EndFlush());

  // After the flush the queue works again.
  ASSERT_EQ(S_OK, reader->Request(&late, 5));
  IMediaSample* done = nullptr;
  EXPECT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, nullptr));
  EXPECT_EQ(&late, done);
}

TEST_F(FileReaderTest, BeginFlushWakesAWaiter) {
  Open(1000);
  std::atomic<HRESULT> result{S_OK};
  std::thread waiter([&] {
    IMediaSample* done = nullptr;
    result = reader->WaitForNext(INFINITE, &done, nullptr);
  });
  // Gives the waiter time to block. If it is slower than that, the result is the same, since
  // waiting on an empty queue during a flush also returns VFW_E_WRONG_STATE.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  reader->BeginFlush();
  // Join before EndFlush: a waiter that first called WaitForNext after the flush had ended would
  // wait forever on an empty queue.
  waiter.join();
  EXPECT_EQ(VFW_E_WRONG_STATE, result.load());
  reader->EndFlush();
}

TEST_F(FileReaderTest, CountersResetToZero) {
  Open(1000);
  LONGLONG total, available;
  BYTE buffer[10];
  reader->Length(&total, &available);
  reader->SyncRead(0, 10, buffer);
  EXPECT_EQ(1, Counters().cLengthQueries);
  EXPECT_EQ(10, Counters().cbRead);
  ASSERT_EQ(S_OK, info->ResetCounters());
  QOR_FILE_SOURCE_COUNTERS c = Counters();
  EXPECT_EQ(0, c.cLengthQueries + c.cSyncReads + c.cAlignedReads + c.cRequests + c.cbRead);
}

// A writer appends while a reader follows the length and reads each new
// range as soon as it is reported, through all three kinds of read.
TEST_F(FileReaderTest, ReadsAFileWhileItGrows) {
  Open(0);
  // 197842 bytes. The writer adds at most 4113 at a time, which makes 48 full appends and a last
  // one of 418, while reads take up to 8192, so the two rarely share boundaries.
  constexpr LONGLONG kTotal = 3 * 65536 + 1234;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (static_cast<LONGLONG>(file->Size()) < kTotal) {
      AppendPattern(file.get(), std::min<LONGLONG>(4096 + 17, kTotal - static_cast<LONGLONG>(file->Size())));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done = true;
  });
  LONGLONG position = 0;
  int kind = 0;
  LONGLONG lengths = 0;
  std::vector<LONGLONG> seenLengths;
  while (position < kTotal) {
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(S_OK, reader->Length(&total, &available));
    // Counts the polls that find nothing new as well, because the reader's own counter includes
    // them.
    ++lengths;
    ASSERT_GE(total, position);
    if (seenLengths.empty() || seenLengths.back() != total) seenLengths.push_back(total);
    // Never asks beyond the length just reported, so each read must be complete and return S_OK
    // even while the file is growing.
    LONG cb = static_cast<LONG>(std::min<LONGLONG>(total - position, 8192));
    if (cb == 0) {
      std::this_thread::yield();
      continue;
    }
    TestSample sample(cb);
    // Rotates through the three kinds of read by turn, so all of them meet the file at different
    // stages of growth.
    switch (kind++ % 3) {
      case 0:
        ASSERT_EQ(S_OK, reader->SyncRead(position, cb, sample.Data()));
        break;
      case 1:
        sample.SetRange(position, position + cb);
        ASSERT_EQ(S_OK, reader->SyncReadAligned(&sample));
        ASSERT_EQ(cb, sample.GetActualDataLength());
        break;
      default: {
        sample.SetRange(position, position + cb);
        ASSERT_EQ(S_OK, reader->Request(&sample, 0));
        IMediaSample* back = nullptr;
        // Takes the request back within the same iteration, before the sample on the stack is
        // destroyed.
        ASSERT_EQ(S_OK, reader->WaitForNext(INFINITE, &back, nullptr));
        ASSERT_EQ(&sample, back);
        break;
      }
    }
    ASSERT_TRUE(MatchesPattern(sample.Data(), position, cb)) << position;
    position += cb;
  }
  writer.join();
  EXPECT_TRUE(done.load());
  EXPECT_GT(seenLengths.size(), 3u);  // the reader saw the file grow
  QOR_FILE_SOURCE_COUNTERS c = Counters();
  EXPECT_EQ(lengths, c.cLengthQueries);
  // Position advances by exactly what was read, so each byte is fetched once and the counter
  // equals the file size.
  EXPECT_EQ(kTotal, c.cbRead);
}

}  // namespace
