// The module in a real DirectShow run time (Wine's): the system's filter
// graph manager builds file source -> filter -> capturing sinks, with the
// filter created by class id from the registered module. What the sinks
// receive must equal what the Linux build delivers (reference/outputs.txt)
// or what a separate demuxer extracted (host/sample/reference.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "ifo/stream_kind.h"
#include "platform/system/system_objects.h"
#include "property_page_interfaces.h"
#include "tests/windows/test_environment.h"
#include "tests/windows/wine_graph.h"
#include "timeshift/timeshift_control.h"
#include "window_ui.h"

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// The seek scenario of the reference: where to, and how many video samples.
constexpr REFERENCE_TIME kSeekTarget = 10 * kSecond;
constexpr size_t kSeekSamples = 16;
// Bounds after which a wait counts as a failure; the streams arrive in far
// less time.
constexpr DWORD kWaitMs = 60000;

std::vector<std::string> Reference(const char* scenario) {
  return ReadReference(SourceFileHere("tests/windows/reference/outputs.txt"), scenario);
}

// The sample count a reference line states.
LONG SamplesOf(const std::string& line) {
  const size_t at = line.find(" samples ");
  return at == std::string::npos ? -1 : std::atol(line.c_str() + at + 9);
}

class Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false)); }
  static void TearDownTestSuite() { RunRegsvr32(ModuleFile(), true); }

  // The graph around the system's file source on a file of the tree.
  void Build(const char* relative) {
    ASSERT_EQ(S_OK, graph.Open(SourceFile(relative)));
    ASSERT_EQ(S_OK, graph.ConnectOutputs());
  }

  // Runs until every output has the reference's count of samples, stops,
  // and compares each output with its reference line.
  void PlayAndCompare(const std::vector<std::string>& expected) {
    ASSERT_EQ(expected.size(), static_cast<size_t>(graph.OutputCount()));
    ASSERT_EQ(S_OK, graph.Run());
    for (int i = 0; i < graph.OutputCount(); ++i) {
      EXPECT_TRUE(graph.Sink(i)->WaitForSamples(SamplesOf(expected[static_cast<size_t>(i)]), kWaitMs)) << i;
    }
    ASSERT_EQ(S_OK, graph.Stop());
    for (int i = 0; i < graph.OutputCount(); ++i) {
      EXPECT_EQ(expected[static_cast<size_t>(i)], FormatSummary(graph.Summary(i)));
      for (const CaptureRecord& r : graph.Sink(i)->Records()) EXPECT_NE(CaptureRecord::kEndOfStream, r.kind);
    }
  }

  CWineGraph graph;
};

TEST_F(Playback, TheRecordingGivesWhatTheLinuxBuildGives) {
  Build("tests/data/recording/recording.vob");
  PlayAndCompare(Reference("play-recording"));
}

TEST_F(Playback, ASeekOnTheVideoPinGivesWhatTheLinuxBuildGives) {
  Build("host/sample/sample.vob");
  const int video = graph.OutputIndex(L"Video");
  ASSERT_GE(video, 0);
  ASSERT_EQ(S_OK, graph.Run());
  // The video has started: the sequence header went out, so the search's
  // position is where the reader restarts.
  ASSERT_TRUE(graph.Sink(video)->WaitForSamples(1, kWaitMs));
  IMediaSeeking* pSeeking = nullptr;
  ASSERT_EQ(S_OK, graph.Output(video)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
  REFERENCE_TIME target = kSeekTarget;
  EXPECT_EQ(S_OK, pSeeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  pSeeking->Release();
  const size_t from = AfterLastFlush(graph.Sink(video)->Records());
  ASSERT_GT(from, 0u);
  const LONG now = graph.Sink(video)->SampleCount();
  ASSERT_TRUE(graph.Sink(video)->WaitForSamples(now + LONG(kSeekSamples), kWaitMs));
  ASSERT_EQ(S_OK, graph.Stop());
  ASSERT_GE(SamplesFrom(graph.Sink(video)->Records(), from), kSeekSamples);

  const std::vector<std::string> expected = Reference("seek-sample");
  ASSERT_EQ(1u, expected.size());
  EXPECT_EQ(expected[0], FormatSummary(graph.Summary(video, from, kSeekSamples)));
}

// The control interface, as a host reaches it: switched to the second AC-3
// and the second subpicture stream before playing, the pins carry exactly
// those streams, byte for byte as the demuxer extracted them.
TEST_F(Playback, TheControlInterfaceSwitchesToTheOtherSubstreams) {
  Build("host/sample/sample.vob");
  ITimeshiftControl* pControl = nullptr;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&pControl)));
  EXPECT_EQ(S_OK, pControl->SetSubstream(KIND_AC3, 0x81));
  EXPECT_EQ(S_OK, pControl->SetSubstream(KIND_SUBPICTURE, 0x21));
  BYTE ac3 = 0, lpcm = 0, subpicture = 0;
  EXPECT_EQ(S_OK, pControl->GetSubstreams(&ac3, &lpcm, &subpicture));
  EXPECT_EQ(0x81, ac3);
  EXPECT_EQ(0x21, subpicture);
  pControl->Release();

  struct PinStream {
    const wchar_t* pin;
    const char* id;  // in the demuxer's reference
  };
  const PinStream streams[] = {
      {L"Video", "0xE0"}, {L"AC3", "0xBD/0x81"}, {L"Audio", "0xC2"}, {L"Subpicture", "0xBD/0x21"}};
  ASSERT_EQ(S_OK, graph.Run());
  for (const PinStream& s : streams) {
    DemuxedStream demuxed;
    ASSERT_TRUE(FindDemuxed(SourceFileHere("host/sample/reference.txt"), s.id, &demuxed)) << s.id;
    const int pin = graph.OutputIndex(s.pin);
    ASSERT_GE(pin, 0) << s.id;
    EXPECT_TRUE(graph.Sink(pin)->WaitForBytes(demuxed.size, kWaitMs)) << s.id;
  }
  ASSERT_EQ(S_OK, graph.Stop());
  for (const PinStream& s : streams) {
    DemuxedStream demuxed;
    FindDemuxed(SourceFileHere("host/sample/reference.txt"), s.id, &demuxed);
    std::vector<BYTE> bytes;
    for (const CaptureRecord& r : graph.Sink(graph.OutputIndex(s.pin))->Records()) {
      bytes.insert(bytes.end(), r.data.begin(), r.data.end());
    }
    EXPECT_EQ(demuxed.size, bytes.size()) << s.id;
    EXPECT_EQ(demuxed.fnv, Fnv1a64(bytes.data(), bytes.size())) << s.id;
  }
}

// The filter names its page; the page comes from the module by that class
// id, shows the dialog of the module's resources and connects to the filter.
TEST_F(Playback, ThePropertyPageComesFromTheModuleAndShowsItsDialog) {
  Build("tests/data/recording/recording.vob");
  ISpecifyPropertyPages* pSpecify = nullptr;
  ASSERT_EQ(S_OK,
            graph.Filter()->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify)));
  CAUUID pages = {};
  ASSERT_EQ(S_OK, pSpecify->GetPages(&pages));
  pSpecify->Release();
  ASSERT_EQ(1u, pages.cElems);
  const CLSID page = pages.pElems[0];
  CoTaskMemFree(pages.pElems);
  EXPECT_TRUE(IsEqualCLSID(CLSID_TimeshiftPropertyPage, page));

  IPropertyPage* pPage = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&pPage)));
  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
  EXPECT_STREQ(L"TimeShift Property", info.pszTitle);
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  CoTaskMemFree(info.pszTitle);

  IUnknown* pObject = graph.Filter();
  ASSERT_EQ(S_OK, pPage->SetObjects(1, &pObject));
  HWND hwndFrame = CreateWindowExW(0, L"Static", L"Frame", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, hwndFrame);
  const RECT rect = {0, 0, info.size.cx, info.size.cy};
  ASSERT_EQ(S_OK, pPage->Activate(hwndFrame, &rect, FALSE));
  HWND hwndPage = GetWindow(hwndFrame, GW_CHILD);
  ASSERT_NE(nullptr, hwndPage);
  for (int id : {1000, 1001, 1003}) {
    HWND hwndList = GetDlgItem(hwndPage, id);
    ASSERT_NE(nullptr, hwndList) << id;
    WCHAR className[32] = {};
    GetClassNameW(hwndList, className, 32);
    EXPECT_EQ(0, lstrcmpiW(L"ComboBox", className)) << id;
  }
  EXPECT_NE(CB_ERR, SendDlgItemMessageA(hwndPage, 1003, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>("-- No Subtitle --")));
  EXPECT_EQ(S_OK, pPage->Deactivate());
  EXPECT_EQ(nullptr, GetWindow(hwndFrame, GW_CHILD));
  EXPECT_EQ(S_OK, pPage->SetObjects(0, nullptr));
  pPage->Release();
  DestroyWindow(hwndFrame);
}

// A recording that grows while it plays, through the growing-file source the
// test brings (the system's source fixes the length at loading): once the
// writer is done, every pin has what the finished file gives.
TEST_F(Playback, ARecordingWrittenWhileItPlaysGivesTheFinishedFilesOutputs) {
  std::ifstream in(SourceFileHere("tests/data/recording/recording.vob"), std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 150000u);
  WCHAR tempDir[MAX_PATH] = {};
  WCHAR path[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, tempDir));
  ASSERT_NE(0u, GetTempFileNameW(tempDir, L"rec", 0, path));
  HANDLE hWriter = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, hWriter);
  auto write = [&](size_t from, size_t to) {
    DWORD written = 0;
    return WriteFile(hWriter, file.data() + from, static_cast<DWORD>(to - from), &written, nullptr) &&
           written == to - from;
  };
  // Enough for the probe to meet every stream; the rest comes while playing.
  const size_t kProbed = 150000;
  ASSERT_TRUE(write(0, kProbed));

  // The graph lets go of the file before it is removed.
  {
    CWineGraph growing;
    IBaseFilter* pSource = nullptr;
    ASSERT_EQ(S_OK, QorCreateFileSource(IID_IBaseFilter, reinterpret_cast<void**>(&pSource)));
    IFileSourceFilter* pLoad = nullptr;
    ASSERT_EQ(S_OK, pSource->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pLoad)));
    EXPECT_EQ(S_OK, pLoad->Load(path, nullptr));
    pLoad->Release();
    ASSERT_EQ(S_OK, growing.Create());
    ASSERT_EQ(S_OK, growing.AddSource(pSource));
    pSource->Release();
    ASSERT_EQ(S_OK, growing.ConnectInput());
    ASSERT_EQ(S_OK, growing.ConnectOutputs());
    const std::vector<std::string> expected = Reference("play-recording");
    ASSERT_EQ(expected.size(), static_cast<size_t>(growing.OutputCount()));
    ASSERT_EQ(S_OK, growing.Run());

    // Odd-sized pieces, paced so that the reader catches up with the writer.
    std::thread writer([&] {
      const size_t kChunks[] = {4093, 1, 65537, 777, 1500};
      size_t at = kProbed;
      for (size_t n = 0; at < file.size(); ++n) {
        const size_t next = std::min(file.size(), at + kChunks[n % 5]);
        if (!write(at, next)) return;
        at = next;
        Sleep(5);
      }
    });
    writer.join();
    CloseHandle(hWriter);
    for (int i = 0; i < growing.OutputCount(); ++i) {
      EXPECT_TRUE(growing.Sink(i)->WaitForSamples(SamplesOf(expected[static_cast<size_t>(i)]), kWaitMs)) << i;
    }
    ASSERT_EQ(S_OK, growing.Stop());
    for (int i = 0; i < growing.OutputCount(); ++i) {
      EXPECT_EQ(expected[static_cast<size_t>(i)], FormatSummary(growing.Summary(i)));
    }
  }
  DeleteFileW(path);
}

}  // namespace
