// The module's growing-file source under Windows' own file rules, created by
// class id as a player creates it: its reader reads at offsets beyond 4 GiB,
// follows the file while the recorder moves its name, writes another file
// over it and deletes it, and Load and GetCurFile behave as a file source's;
// it says which file it reads, as Windows numbers files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_source_interfaces.h"
#include "sample_interfaces.h"
#include "source/file_source_info.h"
#include "source/source_guids.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/temp_file.h"
#include "tests/windows/test_environment.h"

namespace {

constexpr LONGLONG kUnits = 10000000;  // aligned reads: times are bytes * 10^7

// The module's source with a file loaded, and the reader its output hands
// out; everything released at the end.
class SourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false)); }
  static void TearDownTestSuite() { RunRegsvr32(ModuleFile(), true); }

  void SetUp() override {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QorGrowingFileSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&source)));
    ASSERT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load)));
  }
  void TearDown() override {
    if (allocator) allocator->Decommit();
    SafeRelease(allocator);
    SafeRelease(reader);
    SafeRelease(load);
    SafeRelease(source);
  }
  void Open(const std::wstring& path) {
    ASSERT_EQ(S_OK, load->Load(path.c_str(), nullptr));
    IPin* output = nullptr;
    ASSERT_EQ(S_OK, source->FindPin(L"Output", &output));
    ASSERT_EQ(S_OK, output->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)));
    output->Release();
  }
  LONGLONG Length() {
    LONGLONG total = -1, available = -1;
    EXPECT_EQ(S_OK, reader->Length(&total, &available));
    EXPECT_EQ(total, available);
    return total;
  }
  // A buffer of the allocator the reader makes for a caller that proposes none.
  IMediaSample* Buffer(LONG cb) {
    if (allocator == nullptr) {
      ALLOCATOR_PROPERTIES request = {2, cb, 1, 0};
      EXPECT_EQ(S_OK, reader->RequestAllocator(nullptr, &request, &allocator));
      if (allocator == nullptr || FAILED(allocator->Commit())) return nullptr;
    }
    IMediaSample* sample = nullptr;
    EXPECT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    return sample;
  }

  IBaseFilter* source = nullptr;
  IFileSourceFilter* load = nullptr;
  IAsyncReader* reader = nullptr;
  IMemAllocator* allocator = nullptr;
};

TEST_F(SourceTest, LoadOpensOneFileAndNamesIt) {
  const std::wstring missing = WindowsPath(QOR_SOURCE_DIR) + L"\\no such recording.vob";
  EXPECT_TRUE(FAILED(load->Load(missing.c_str(), nullptr)));
  IPin* output = nullptr;
  EXPECT_EQ(VFW_E_NOT_FOUND, source->FindPin(L"Output", &output));
  const std::wstring recording = SourceFile("tests/data/recording/recording.vob");
  Open(recording);
  EXPECT_EQ(229376, Length());
  EXPECT_EQ(E_UNEXPECTED, load->Load(recording.c_str(), nullptr));
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, load->GetCurFile(&name, &mt));
  EXPECT_EQ(recording, std::wstring(name));
  CoTaskMemFree(name);
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, mt.majortype));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG2_PROGRAM, mt.subtype));
  CoTaskMemFree(mt.pbFormat);
}

// Recordings of a few hours pass 4 GiB: the length and every kind of read
// work with offsets beyond 32 bits.
TEST_F(SourceTest, ReadsBeyondFourGibibytes) {
  constexpr LONGLONG kAt = (LONGLONG(1) << 32) + 12345;
  constexpr LONGLONG kSize = LONGLONG(5) << 30;
  constexpr LONG kPattern = 65536 + 4096;
  qor_test::CTempFile file;
  ASSERT_TRUE(file.Ok());
  // Sparse where the file system knows how, so that nothing is written but
  // the pattern.
  ASSERT_TRUE(file.SparseTo(kSize, kAt, PatternBytes(kAt, kPattern)));
  Open(file.WidePath());
  EXPECT_EQ(kSize, Length());

  std::vector<BYTE> bytes(1000);
  ASSERT_EQ(S_OK, reader->SyncRead(kAt + 7, 1000, bytes.data()));
  EXPECT_TRUE(MatchesPattern(bytes.data(), kAt + 7, 1000));
  IMediaSample* aligned = Buffer(65536);
  ASSERT_NE(nullptr, aligned);
  REFERENCE_TIME t1 = kAt * kUnits, t2 = (kAt + 65536) * kUnits;
  aligned->SetTime(&t1, &t2);
  ASSERT_EQ(S_OK, reader->SyncReadAligned(aligned));
  BYTE* p = nullptr;
  aligned->GetPointer(&p);
  EXPECT_EQ(65536, aligned->GetActualDataLength());
  EXPECT_TRUE(MatchesPattern(p, kAt, 65536));
  aligned->Release();
  IMediaSample* requested = Buffer(65536);
  ASSERT_NE(nullptr, requested);
  t1 = (kAt + 65536) * kUnits;
  t2 = (kAt + 65536 + 4096) * kUnits;
  requested->SetTime(&t1, &t2);
  ASSERT_EQ(S_OK, reader->Request(requested, 9));
  IMediaSample* done = nullptr;
  DWORD_PTR user = 0;
  ASSERT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, &user));
  EXPECT_EQ(requested, done);
  EXPECT_EQ(9u, user);
  requested->GetPointer(&p);
  EXPECT_TRUE(MatchesPattern(p, kAt + 65536, 4096));
  requested->Release();
  // The end is where the file says: a read across it is short.
  EXPECT_EQ(S_FALSE, reader->SyncRead(kSize - 10, 100, bytes.data()));
}

// The reader keeps the file it opened: the recorder may move the name away,
// write another file over it and delete the file, as the system lets it
// when every handle shares deletion; the reader follows the same bytes.
TEST_F(SourceTest, FollowsTheFileWhenItsNameMovesOrGoes) {
  qor_test::CTempFile file(PatternBytes(0, 1000));
  ASSERT_TRUE(file.Ok());
  Open(file.WidePath());
  auto expectWhole = [&](LONG cb) {
    EXPECT_EQ(cb, Length());
    std::vector<BYTE> bytes(static_cast<size_t>(cb));
    ASSERT_EQ(S_OK, reader->SyncRead(0, cb, bytes.data()));
    EXPECT_TRUE(MatchesPattern(bytes.data(), 0, cb));
  };
  const std::wstring moved = file.WidePath() + L".moved";
  const std::wstring other = file.WidePath() + L".other";
  ASSERT_TRUE(MoveFileExW(file.WidePath().c_str(), moved.c_str(), 0)) << GetLastError();
  AppendPattern(&file, 500);
  ASSERT_TRUE(file.Ok());
  expectWhole(1500);

  HANDLE hOther = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, hOther);
  DWORD written = 0;
  WriteFile(hOther, "another recording", 17, &written, nullptr);
  CloseHandle(hOther);
  ASSERT_TRUE(MoveFileExW(other.c_str(), file.WidePath().c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
  AppendPattern(&file, 500);
  ASSERT_TRUE(file.Ok());
  expectWhole(2000);

  ASSERT_TRUE(DeleteFileW(moved.c_str())) << GetLastError();
  AppendPattern(&file, 500);
  ASSERT_TRUE(file.Ok());
  expectWhole(2500);
}

// Which file the source reads is the file the name named at Load, by the
// volume and file index Windows gives a handle of the host's own, and stays
// so when the name is moved away and another file moved to it.
TEST_F(SourceTest, SaysWhichFileItReads) {
  qor_test::CTempFile file(PatternBytes(0, 1000));
  ASSERT_TRUE(file.Ok());
  Open(file.WidePath());
  IQorFileSourceInfo* info = nullptr;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IQorFileSourceInfo, reinterpret_cast<void**>(&info)));
  auto identityOf = [](const std::wstring& path, ULONGLONG* pVolume, ULONGLONG* pFile) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    BY_HANDLE_FILE_INFORMATION fileInfo;
    ASSERT_TRUE(GetFileInformationByHandle(h, &fileInfo));
    CloseHandle(h);
    *pVolume = fileInfo.dwVolumeSerialNumber;
    *pFile = (static_cast<ULONGLONG>(fileInfo.nFileIndexHigh) << 32) | fileInfo.nFileIndexLow;
  };
  ULONGLONG volume = 0, number = 0, loadedVolume = 0, loadedNumber = 0;
  identityOf(file.WidePath(), &loadedVolume, &loadedNumber);
  ASSERT_EQ(S_OK, info->GetFileIdentity(&volume, &number));
  EXPECT_EQ(loadedVolume, volume);
  EXPECT_EQ(loadedNumber, number);

  const std::wstring other = file.WidePath() + L".other";
  HANDLE hOther = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, hOther);
  CloseHandle(hOther);
  // As a recorder does it here: the open file's name moved away first.
  const std::wstring moved = file.WidePath() + L".moved";
  ASSERT_TRUE(MoveFileExW(file.WidePath().c_str(), moved.c_str(), 0)) << GetLastError();
  ASSERT_TRUE(MoveFileExW(other.c_str(), file.WidePath().c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
  ULONGLONG namedVolume = 0, namedNumber = 0;
  identityOf(file.WidePath(), &namedVolume, &namedNumber);
  EXPECT_NE(namedNumber, loadedNumber);
  ASSERT_EQ(S_OK, info->GetFileIdentity(&volume, &number));
  EXPECT_EQ(loadedVolume, volume);
  EXPECT_EQ(loadedNumber, number);
  info->Release();
  DeleteFileW(moved.c_str());
}

}  // namespace
