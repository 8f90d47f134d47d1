// The source's reader over a growing file, as the pin hands it out:
// lengths, synchronous and aligned reads at 64-bit offsets, the request
// queue with its flushes, reads through renames and deletion, and the
// counters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/byte_pattern.h"
#include "platform/base/com_ref.h"
#include "platform.h"
#include "source/growing_file_source.h"
#include "test_sample.h"

namespace {

// Drives one reader through the interfaces an output pin gives out, checking return codes, bytes
// and counters after each step. OpenReader builds a source, loads a path and queries the pin for
// the reader; the fixture keeps that reader, the source's info interface and the temporary file
// together. File contents come from a pattern computed from the offset, so a block read at a
// position can be checked without a stored copy, and appends continue the same pattern. Aligned
// reads and requests carry their byte range as sample times, one byte being kUnits time units. A
// queued request has to be waited for while its sample is still alive.
constexpr LONGLONG kUnits = 10000000;

// The reader of a source loaded with a file: what the output pin hands out.
// Holding it holds the source.
HRESULT OpenReader(const std::wstring& path, IAsyncReader** ppReader, IQorFileSourceInfo** ppInfo) {
  *ppReader = nullptr;
  // Held only inside this function. After the final Release the source lives on through the
  // interfaces handed to the caller, or goes away if a step failed and none were.
  IBaseFilter* source = nullptr;
  HRESULT hr = CGrowingFileSource::Create(IID_IBaseFilter, reinterpret_cast<void**>(&source));
  if (FAILED(hr)) return hr;
  IFileSourceFilter* load = nullptr;
  hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
  // The load has to come before FindPin, because the source has no output pin until a file is
  // open. From here each step runs only if the ones before it succeeded, while the releases run
  // either way, so the first failure code is what the caller gets.
  if (SUCCEEDED(hr)) hr = load->Load(path.c_str(), nullptr);
  SafeRelease(load);
  if (SUCCEEDED(hr) && ppInfo) hr = source->QueryInterface(IID_IQorFileSourceInfo, reinterpret_cast<void**>(ppInfo));
  IPin* output = nullptr;
  if (SUCCEEDED(hr)) hr = source->FindPin(L"Output", &output);
  if (SUCCEEDED(hr)) hr = output->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(ppReader));
  SafeRelease(output);
  source->Release();
  return hr;
}

// A reader over a temporary file, released at the end of the test.
struct ReaderFixture : public ::testing::Test {
  // Returns void because the fatal ASSERT macros can only be used in functions without a return
  // value. cbInitial may be 0 for tests that start from an empty file and let it grow.
  void Open(LONGLONG cbInitial) {
    file = std::make_unique<qor_test::CTempFile>(PatternBytes(0, cbInitial));
    ASSERT_EQ(S_OK, OpenReader(file->WidePath(), reader.Receive(), info.Receive()));
  }
  QOR_FILE_SOURCE_COUNTERS Counters() {
    QOR_FILE_SOURCE_COUNTERS c = {};
    // An EXPECT, since this function returns a value and a fatal assertion would not compile. On
    // failure the caller sees the zeroed structure. Asking for the counters does not itself change
    // them, so tests can call this between reads.
    EXPECT_EQ(S_OK, info->GetCounters(&c));
    return c;
  }

  // Declared before the two interfaces so that it is destroyed after them: members go in reverse
  // order, which lets the reader and info references drop before the temporary file object does.
  std::unique_ptr<qor_test::CTempFile> file;
  CComRef<IAsyncReader> reader;
  CComRef<IQorFileSourceInfo> info;
};

TEST(GrowingFileReaderOpen, MissingFileIsReported) {
  IAsyncReader* reader = nullptr;
  // The Win32 error has to come through Load and OpenReader unchanged. No info interface is wanted
  // here, so the last argument is null and that query is skipped.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), OpenReader(L"/nonexistent/qor/file.mpg", &reader, nullptr));
  EXPECT_EQ(nullptr, reader);
}

// A name outside ASCII, given properly as UTF-32 or widened byte by byte
// from its UTF-8 form, opens the same file.
TEST(GrowingFileReaderOpen, OpensNamesOutsideAscii) {
  // Ten bytes: the underscore, two for the first letter, three for the euro sign and four for the
  // extension. The wide form below has seven characters, so the two spellings differ in length as
  // well as in values.
  const std::string suffix = "_\xc3\xa4\xe2\x82\xac.mpg";  // "_ä€.mpg" in UTF-8
  qor_test::CTempFile file(std::vector<uint8_t>{'a', 'b', 'c'}, suffix);
  ASSERT_TRUE(file.Ok());
  const std::string& path = file.Path();
  const std::string folder = path.substr(0, path.size() - suffix.size());
  // The proper name is built by widening the folder byte by byte, which gives correct characters
  // only for ASCII. The cast matters where char is signed: a byte such as 0xC3 would be negative
  // and pass the comparison.
  ASSERT_TRUE(std::all_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << "the temporary folder's name is not ASCII: " << folder;
  std::wstring proper = std::wstring(folder.begin(), folder.end()) + L"_\u00e4\u20ac.mpg";
  std::wstring widened(path.begin(), path.end());
  // Copying from a signed char extends the sign, so 0xC3 could have become 0xFFFFFFC3. Rewriting
  // each element through unsigned char leaves the plain byte value 0xC3.
  for (int i = 0; i < static_cast<int>(widened.size()); ++i) widened[i] = static_cast<unsigned char>(path[i]);
  for (const std::wstring& name : {proper, widened}) {
    IAsyncReader* reader = nullptr;
    ASSERT_EQ(S_OK, OpenReader(name, &reader, nullptr));
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(S_OK, reader->Length(&total, &available));
    // The file was written with three bytes, so this length shows that the name led to that file
    // and not to a new, empty one.
    EXPECT_EQ(3, total);
    reader->Release();
  }
}

using GrowingFileReaderTest = ReaderFixture;

TEST_F(GrowingFileReaderTest, LengthFollowsTheFileAtEveryCall) {
  Open(1000);
  // Starting at -1 makes an output that the call left untouched fail the comparison.
  LONGLONG total = -1, available = -1;
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(1000, total);
  EXPECT_EQ(1000, available);
  AppendPattern(file.get(), 234);
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(1234, total);
  EXPECT_EQ(1234, available);
  // One for each Length call above; the append and the counter query add nothing.
  EXPECT_EQ(2, Counters().cLengthQueries);
}

TEST_F(GrowingFileReaderTest, SyncReadReportsShortReadsAtTheEnd) {
  Open(10000);
  // At 9950 a read of 100 would end at 10050, but the file ends at 10000, so 50 bytes arrive with
  // S_FALSE. Starting at or past the end is also S_FALSE with no bytes, not an error, while a read
  // of zero bytes inside the file is complete and gives S_OK.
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
    // The extra byte keeps the vector from being empty in the zero-length case, so data() still
    // points at real storage.
    std::vector<BYTE> buffer(static_cast<size_t>(c.length) + 1, 0xEE);
    EXPECT_EQ(c.hr, reader->SyncRead(c.position, c.length, buffer.data())) << c.position;
    EXPECT_TRUE(MatchesPattern(buffer.data(), c.position, c.cbValid)) << c.position;
  }
  std::vector<BYTE> buffer(10);
  EXPECT_EQ(E_INVALIDARG, reader->SyncRead(-1, 10, buffer.data()));
  QOR_FILE_SOURCE_COUNTERS c = Counters();
  // Six reads from the table plus the one refused for its negative position: a call counts even
  // when it fails. The byte counter adds up only what was delivered, not what was asked for.
  EXPECT_EQ(7, c.cSyncReads);
  EXPECT_EQ(100 + 100 + 50, c.cbRead);
}

TEST_F(GrowingFileReaderTest, SyncReadAlignedTakesItsRangeFromTheTimes) {
  Open(100000);
  TestSample sample(65536);
  // Start and stop are given in bytes, the stop being exclusive, so the range is exactly as long
  // as the sample's buffer. Neither end is a multiple of a larger block, which the default
  // alignment has to accept.
  sample.SetRange(1000, 1000 + 65536);
  ASSERT_EQ(S_OK, reader->SyncReadAligned(&sample));
  EXPECT_EQ(65536, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 1000, 65536));

  // Past the end of what exists: the bytes there are, S_FALSE.
  sample.SetRange(65536, 131072);
  // Bytes 65536 to 99999 exist, 34464 of them. The sample is reused, so its actual length must
  // come down from the 65536 left by the previous read.
  ASSERT_EQ(S_FALSE, reader->SyncReadAligned(&sample));
  EXPECT_EQ(100000 - 65536, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 65536, 100000 - 65536));

  // Times that are not whole bytes are truncated to the byte.
  REFERENCE_TIME t1 = 10 * kUnits + 9999999, t2 = 20 * kUnits + 5;
  sample.SetTime(&t1, &t2);
  ASSERT_EQ(S_OK, reader->SyncReadAligned(&sample));
  EXPECT_EQ(10, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 10, 10));
  EXPECT_EQ(3, Counters().cAlignedReads);
}

TEST_F(GrowingFileReaderTest, SyncReadAlignedRefusesBadRanges) {
  Open(100000);
  // The two refused values that follow must leave 512 in force; the table below depends on it when
  // it expects 513 to be rejected.
  ASSERT_EQ(S_OK, info->SetAlignment(512));
  EXPECT_EQ(E_INVALIDARG, info->SetAlignment(3));
  EXPECT_EQ(E_INVALIDARG, info->SetAlignment(0));
  // Each refused row breaks a single rule, so its code can be tied to that rule. The range 0 to
  // 4096, for instance, is aligned to 512 at both ends and fails only because the sample holds
  // 2048 bytes.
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
    // A fresh sample for each row, so the untimed case cannot inherit a range from the row before
    // it.
    TestSample sample(2048, c.misalign);
    if (c.timed) sample.SetRange(c.start, c.stop);
    EXPECT_EQ(c.hr, reader->SyncReadAligned(&sample)) << c.start << " " << c.stop << " " << c.misalign;
    // Request checks the sample at the time of the call and gives the same code as the synchronous
    // read, instead of queuing it and failing later in WaitForNext.
    EXPECT_EQ(c.hr, reader->Request(&sample, 0)) << c.start << " " << c.stop << " " << c.misalign;
    if (c.hr == S_OK) {
      IMediaSample* done = nullptr;
      // An accepted request has to be taken back before the sample goes out of scope at the end of
      // this pass, because the queue holds no reference that would keep it alive.
      EXPECT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, nullptr));
      EXPECT_EQ(&sample, done);
    }
  }
}

TEST_F(GrowingFileReaderTest, RequestsCompleteInOrderWithTheirUserValues) {
  Open(50000);
  std::vector<std::unique_ptr<TestSample>> samples;
  for (int i = 0; i < 4; ++i) {
    samples.push_back(std::make_unique<TestSample>(10000));
    // The ranges are 0 to 10000, 15000 to 25000, 30000 to 40000 and 45000 to 55000. The gaps
    // between them mean a reader that simply carried on from its last position would fill the
    // second sample from the wrong place.
    samples.back()->SetRange(i * 15000, i * 15000 + 10000);
    ASSERT_EQ(S_OK, reader->Request(samples.back().get(), 100 + i));
  }
  for (int i = 0; i < 4; ++i) {
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    // The result is kept and checked later, because S_FALSE for a short read still hands back the
    // sample and its user value.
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

TEST_F(GrowingFileReaderTest, WaitForNextWithNothingPendingReturnsAtOnce) {
  Open(1000);
  // A pointer and a user value that are plainly not null or zero show that the call clears both
  // outputs when it times out. The pointer is only compared, not followed.
  IMediaSample* done = reinterpret_cast<IMediaSample*>(0x1);
  DWORD_PTR user = 77;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VFW_E_TIMEOUT, reader->WaitForNext(0, &done, &user));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_EQ(nullptr, done);
  EXPECT_EQ(0u, user);

  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VFW_E_TIMEOUT, reader->WaitForNext(60, &done, &user));
  // A little less than the 60 ms asked for, which leaves room for timer rounding while still
  // showing that the call waited.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(55));
  EXPECT_EQ(nullptr, done);
}

TEST_F(GrowingFileReaderTest, FlushHandsBackEveryRequestAndThenReturnsAtOnce) {
  Open(400000);
  std::vector<std::unique_ptr<TestSample>> samples;
  for (int i = 0; i < 6; ++i) {
    samples.push_back(std::make_unique<TestSample>(65536));
    // The six ranges end at 393216, inside the 400000 bytes of the file, so nothing here can come
    // back short because of the file's end.
    samples.back()->SetRange(i * 65536, (i + 1) * 65536);
    ASSERT_EQ(S_OK, reader->Request(samples.back().get(), i));
  }
  ASSERT_EQ(S_OK, reader->BeginFlush());
  TestSample late(16);
  late.SetRange(0, 16);
  // Refused on account of the flush alone: the same sample with the same range is accepted once
  // EndFlush has been called.
  EXPECT_EQ(VFW_E_WRONG_STATE, reader->Request(&late, 99));

  // Every request comes back cancelled, unread, in order, each at once;
  // then the queue is empty and the call still does not wait.
  for (int i = 0; i < 6; ++i) {
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    EXPECT_EQ(VFW_E_WRONG_STATE, reader->WaitForNext(INFINITE, &done, &user));
    ASSERT_EQ(samples[static_cast<size_t>(i)].get(), done);
    EXPECT_EQ(static_cast<DWORD_PTR>(i), user);
    // A read would set a length of zero or more, even at the end of the file, so -1 shows that the
    // cancelled sample was not filled.
    EXPECT_EQ(-1, done->GetActualDataLength());
  }
  IMediaSample* none = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  // With an infinite timeout, a call that waited here would hang the test, since no request can be
  // queued while the flush lasts.
  EXPECT_EQ(VFW_E_WRONG_STATE, reader->WaitForNext(INFINITE, &none, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_EQ(nullptr, none);
  ASSERT_EQ(S_OK, reader->EndFlush());

  // After the flush the queue works again.
  ASSERT_EQ(S_OK, reader->Request(&late, 5));
  IMediaSample* done = nullptr;
  EXPECT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, nullptr));
  EXPECT_EQ(&late, done);
}

// A request is read when it is waited for, from the file as it is then.
TEST_F(GrowingFileReaderTest, ARequestReadsTheFileAsItIsWhenWaitedFor) {
  Open(1000);
  TestSample sample(2000);
  sample.SetRange(0, 2000);
  ASSERT_EQ(S_OK, reader->Request(&sample, 7));
  AppendPattern(file.get(), 1000);
  IMediaSample* done = nullptr;
  DWORD_PTR user = 0;
  // The timeout limits the wait for a request to appear, not the read, so 0 is enough here. Had
  // the data been fetched at Request time, only 1000 bytes would have existed and the result would
  // be S_FALSE.
  EXPECT_EQ(S_OK, reader->WaitForNext(0, &done, &user));
  EXPECT_EQ(&sample, done);
  EXPECT_EQ(7u, user);
  EXPECT_EQ(2000, sample.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(sample.Data(), 0, 2000));
}

TEST_F(GrowingFileReaderTest, ARequestWakesAWaiter) {
  Open(1000);
  TestSample sample(100);
  sample.SetRange(100, 200);
  IMediaSample* done = nullptr;
  std::atomic<HRESULT> result{E_FAIL};
  // There is no pause before the request, so it may arrive before or after the waiter blocks, and
  // both orders must work. The plain pointer is read only after join, which makes the thread's
  // write visible.
  std::thread waiter([&] { result = reader->WaitForNext(INFINITE, &done, nullptr); });
  ASSERT_EQ(S_OK, reader->Request(&sample, 0));
  waiter.join();
  EXPECT_EQ(S_OK, result.load());
  EXPECT_EQ(&sample, done);
  EXPECT_TRUE(MatchesPattern(sample.Data(), 100, 100));
}

TEST_F(GrowingFileReaderTest, BeginFlushWakesAWaiter) {
  Open(1000);
  std::atomic<HRESULT> result{S_OK};
  std::thread waiter([&] {
    IMediaSample* done = nullptr;
    result = reader->WaitForNext(INFINITE, &done, nullptr);
  });
  // Gives the thread time to block, so that the flush has a waiter to wake. If the thread is late
  // the result is the same, because WaitForNext returns this code at once during a flush.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  reader->BeginFlush();
  // The join must precede EndFlush. If the flush ended before a slow thread reached WaitForNext,
  // that thread would find an empty queue and wait forever.
  waiter.join();
  EXPECT_EQ(VFW_E_WRONG_STATE, result.load());
  reader->EndFlush();
}

// Recordings of a few hours pass 4 GiB: every kind of read and the length
// work with offsets beyond 32 bits.
TEST_F(GrowingFileReaderTest, ReadsBeyondFourGibibytes) {
  Open(0);
  // Offset 4294979641. Cut to 32 bits it would become 12345, which lies in the empty part of the
  // file, so a truncated offset would miss the pattern. The LONGLONG operand is needed because
  // shifting a 32-bit int by 32 is undefined.
  constexpr LONGLONG kAt = (LONGLONG(1) << 32) + 12345;
  constexpr LONGLONG kSize = LONGLONG(5) << 30;
  // Room for one aligned read of 65536 bytes and, right behind it, a request of 4096.
  constexpr LONG kPattern = 65536 + 4096;
  ASSERT_TRUE(file->SparseTo(kSize, kAt, PatternBytes(kAt, kPattern)));
  struct stat st;
  ASSERT_EQ(0, stat(file->Path().c_str(), &st));
  // st_blocks counts units of 512 bytes. More than 64 MiB in use means the hole was really
  // allocated, and the test is skipped on such a file system.
  if (static_cast<LONGLONG>(st.st_blocks) * 512 > (LONGLONG(64) << 20)) {
    GTEST_SKIP() << "the file system of " << file->Path() << " does not keep sparse files";
  }
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(kSize, total);
  EXPECT_EQ(kSize, available);

  std::vector<BYTE> bytes(1000);
  ASSERT_EQ(S_OK, reader->SyncRead(kAt + 7, 1000, bytes.data()));
  EXPECT_TRUE(MatchesPattern(bytes.data(), kAt + 7, 1000));
  TestSample aligned(65536);
  aligned.SetRange(kAt, kAt + 65536);
  ASSERT_EQ(S_OK, reader->SyncReadAligned(&aligned));
  EXPECT_EQ(65536, aligned.GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(aligned.Data(), kAt, 65536));
  TestSample requested(4096);
  requested.SetRange(kAt + 65536, kAt + 65536 + 4096);
  ASSERT_EQ(S_OK, reader->Request(&requested, 1));
  IMediaSample* done = nullptr;
  ASSERT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, nullptr));
  EXPECT_TRUE(MatchesPattern(requested.Data(), kAt + 65536, 4096));
  // The end of a file of 5 GiB is where the file says.
  EXPECT_EQ(S_FALSE, reader->SyncRead(kSize - 10, 100, bytes.data()));
  EXPECT_EQ(10 + 1000 + 65536 + 4096, Counters().cbRead);
}

// The reader keeps the file it opened: moving its name away, writing
// another file over the name and deleting the file leave it reading, and
// following, the same bytes.
TEST_F(GrowingFileReaderTest, ReadsOnWhenTheNameMovesOrGoes) {
  Open(1000);
  const std::string moved = file->Path() + ".moved";
  const std::string other = file->Path() + ".other";
  // Checks the length by both routes, then reads from offset 0, so the older bytes are verified
  // again along with the appended ones.
  auto expectWhole = [&](LONGLONG cb) {
    // The source's own answer for hosts says the same, without counting as
    // a length query.
    const LONGLONG queries = Counters().cLengthQueries;
    LONGLONG length = 0;
    ASSERT_EQ(S_OK, info->GetFileLength(&length));
    EXPECT_EQ(cb, length);
    EXPECT_EQ(queries, Counters().cLengthQueries);
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(S_OK, reader->Length(&total, &available));
    EXPECT_EQ(cb, total);
    std::vector<BYTE> bytes(static_cast<size_t>(cb));
    ASSERT_EQ(S_OK, reader->SyncRead(0, static_cast<LONG>(cb), bytes.data()));
    EXPECT_TRUE(MatchesPattern(bytes.data(), 0, static_cast<LONG>(cb)));
  };
  ASSERT_EQ(0, rename(file->Path().c_str(), moved.c_str()));
  AppendPattern(file.get(), 500);
  expectWhole(1500);

  FILE* f = fopen(other.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs("another recording", f);
  fclose(f);
  // The original name now leads to a different file of 17 bytes. A reader that opened the path
  // again would report that length instead of 2000.
  ASSERT_EQ(0, rename(other.c_str(), file->Path().c_str()));
  AppendPattern(file.get(), 500);
  expectWhole(2000);

  // This removes the last name of the file being read. POSIX keeps the data until the last open
  // descriptor is closed, so appending and reading both go on.
  ASSERT_EQ(0, unlink(moved.c_str()));
  AppendPattern(file.get(), 500);
  expectWhole(2500);
}

TEST_F(GrowingFileReaderTest, CountersResetToZero) {
  Open(1000);
  LONGLONG total, available;
  BYTE buffer[10];
  reader->Length(&total, &available);
  reader->SyncRead(0, 10, buffer);
  EXPECT_EQ(1, Counters().cLengthQueries);
  EXPECT_EQ(10, Counters().cbRead);
  ASSERT_EQ(S_OK, info->ResetCounters());
  QOR_FILE_SOURCE_COUNTERS c = Counters();
  // One sum is enough, since counts that are not negative add up to zero only when each of them is
  // zero.
  EXPECT_EQ(0, c.cLengthQueries + c.cSyncReads + c.cAlignedReads + c.cRequests + c.cbRead);
}

// A writer appends while a reader follows the length and reads each new
// range as soon as it is reported, through all three kinds of read.
TEST_F(GrowingFileReaderTest, ReadsAFileWhileItGrows) {
  Open(0);
  constexpr LONGLONG kTotal = 3 * 65536 + 1234;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (static_cast<LONGLONG>(file->Size()) < kTotal) {
      // Pieces of 4113 bytes, the last one cut to what is missing, so the file stops at exactly
      // kTotal. The odd size keeps the appends out of step with the reader's 8192-byte limit.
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
    // Counted before the early continue below, so polls that find nothing new are included in the
    // final comparison.
    ++lengths;
    ASSERT_GE(total, position);
    if (seenLengths.empty() || seenLengths.back() != total) seenLengths.push_back(total);
    // Only bytes already reported by Length are asked for, which is why each read below must give
    // S_OK and not S_FALSE.
    LONG cb = static_cast<LONG>(std::min<LONGLONG>(total - position, 8192));
    if (cb == 0) {
      std::this_thread::yield();
      continue;
    }
    TestSample sample(cb);
    // The kinds take turns on successive ranges, and kind advances only when there is something to
    // read, so idle polls do not disturb the rotation.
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
  // The ranges join without gap or overlap, so each byte is counted once whichever kind of read
  // fetched it.
  EXPECT_EQ(kTotal, c.cbRead);
}

}  // namespace
