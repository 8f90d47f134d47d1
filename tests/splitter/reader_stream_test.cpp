// CReaderStream: the parser's byte source over an IAsyncReader. Reads start
// at 0 and follow each other; only a complete read moves the position; the
// length and every result are the reader's, unchanged.
#include "splitter/reader_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/splitter/memory_async_reader_support.h"

namespace {

using qor_test::CMemoryAsyncReader;

// What a failing reader and an estimating reader answer.
const HRESULT kReadFailure = HRESULT(0x8007001E);  // a device read fault
const HRESULT kEstimated = HRESULT(0x00040260);    // a length that is only an estimate

std::vector<BYTE> Slice(LONGLONG llStart, LONG cb) {
  std::vector<BYTE> bytes(static_cast<size_t>(cb));
  for (LONG i = 0; i < cb; ++i) bytes[i] = CMemoryAsyncReader::PatternByte(llStart + i);
  return bytes;
}

// One read after an optional seek, on an input of 2,000 bytes.
struct ReadCase {
  const char* name;
  LONGLONG seek;       // position set first (-1: none)
  LONG cb;             // bytes asked for
  HRESULT forced;      // result the reader is made to give (S_OK: none)
  HRESULT hr;          // result of the read
  LONGLONG next;       // where the following read starts
};

TEST(ReaderStream, OnlyACompleteReadMovesThePosition) {
  const ReadCase cases[] = {
      {"a new source reads from byte 0", -1, 100, S_OK, S_OK, 100},
      {"after a seek", 1000, 100, S_OK, S_OK, 1100},
      {"up to the end exactly", 1900, 100, S_OK, S_OK, 2000},
      {"into the end of the input", 1950, 100, S_OK, S_FALSE, 1950},
      {"beyond the end", 5000, 10, S_OK, S_FALSE, 5000},
      {"a failing reader", 1000, 100, kReadFailure, kReadFailure, 1000},
      {"nothing asked", 700, 0, S_OK, S_OK, 700},
      {"a negative count", 700, -1, S_OK, E_INVALIDARG, 700},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryAsyncReader reader(2000);
    CReaderStream stream(&reader);
    CByteSource& source = stream;  // as the parser sees it
    if (c.seek >= 0) {
      EXPECT_EQ(S_OK, source.Seek(c.seek));
    }
    reader.SetReadResult(c.forced);
    std::vector<BYTE> buffer(c.cb > 0 ? static_cast<size_t>(c.cb) : 1);
    EXPECT_EQ(c.hr, source.Read(buffer.data(), c.cb));
    if (c.hr == S_OK && c.cb > 0) {
      EXPECT_EQ(Slice(c.next - c.cb, c.cb), std::vector<BYTE>(buffer.begin(), buffer.begin() + c.cb));
    }
    reader.SetReadResult(S_OK);
    EXPECT_EQ(S_OK, source.Read(buffer.data(), 0));
    EXPECT_EQ(c.next, reader.LastReadPosition());
    EXPECT_EQ(0, reader.LastReadCount());
  }
}

TEST(ReaderStream, ReadsFollowEachOther) {
  CMemoryAsyncReader reader(2000);
  CReaderStream stream(&reader);
  ASSERT_EQ(S_OK, stream.Seek(1000));
  std::vector<BYTE> first(100), second(100);
  ASSERT_EQ(S_OK, stream.Read(first.data(), 100));
  ASSERT_EQ(S_OK, stream.Read(second.data(), 100));
  EXPECT_EQ(Slice(1000, 100), first);
  EXPECT_EQ(Slice(1100, 100), second);
  EXPECT_EQ(1100, reader.LastReadPosition());
  EXPECT_EQ(2, reader.SyncReadCalls());
  // Seeking back is allowed and not checked.
  ASSERT_EQ(S_OK, stream.Seek(0));
  ASSERT_EQ(S_OK, stream.Read(first.data(), 100));
  EXPECT_EQ(Slice(0, 100), first);
}

// A read that ran into the end of a growing recording asks for the same bytes
// again, and gets them once they have been written.
TEST(ReaderStream, AShortReadIsRepeatedOnceTheInputHasGrown) {
  CMemoryAsyncReader reader(1500);
  CReaderStream stream(&reader);
  ASSERT_EQ(S_OK, stream.Seek(1000));
  std::vector<BYTE> buffer(1000);
  EXPECT_EQ(S_FALSE, stream.Read(buffer.data(), 1000));
  EXPECT_EQ(S_FALSE, stream.Read(buffer.data(), 1000));
  EXPECT_EQ(1000, reader.LastReadPosition());
  reader.SetLength(3000);
  EXPECT_EQ(S_OK, stream.Read(buffer.data(), 1000));
  EXPECT_EQ(Slice(1000, 1000), buffer);
  EXPECT_EQ(1000, reader.LastReadPosition());
  EXPECT_EQ(S_OK, stream.Read(buffer.data(), 1000));
  EXPECT_EQ(2000, reader.LastReadPosition());
}

TEST(ReaderStream, LengthIsTheReadersAnswer) {
  CMemoryAsyncReader reader(2000);
  CReaderStream stream(&reader);
  LONGLONG llTotal = 0;
  EXPECT_EQ(S_OK, stream.Length(&llTotal));
  EXPECT_EQ(2000, llTotal);
  // A recording still being written: each call sees what exists now.
  reader.SetLength(2500);
  EXPECT_EQ(S_OK, stream.Length(&llTotal));
  EXPECT_EQ(2500, llTotal);
  // An estimate passes through with its own success code.
  reader.SetLengthResult(kEstimated);
  EXPECT_EQ(kEstimated, stream.Length(&llTotal));
  EXPECT_EQ(2500, llTotal);
  // A failure passes through; the total is whatever the reader left there.
  reader.SetLengthResult(kReadFailure);
  llTotal = -77;
  EXPECT_EQ(kReadFailure, stream.Length(&llTotal));
  EXPECT_EQ(-77, llTotal);
  EXPECT_EQ(4, reader.LengthCalls());
  // The length is no bound on the position.
  reader.SetLengthResult(S_OK);
  EXPECT_EQ(S_OK, stream.Seek(1LL << 40));
  BYTE b = 0;
  EXPECT_EQ(S_FALSE, stream.Read(&b, 1));
  EXPECT_EQ(1LL << 40, reader.LastReadPosition());
}

TEST(ReaderStream, WithoutAReaderNothingIsRead) {
  CReaderStream stream(nullptr);
  LONGLONG llTotal = 5;
  EXPECT_EQ(E_POINTER, stream.Length(&llTotal));
  EXPECT_EQ(5, llTotal);
  BYTE b = 0;
  EXPECT_EQ(E_POINTER, stream.Read(&b, 1));
  EXPECT_EQ(S_OK, stream.Seek(10));
}

}  // namespace
