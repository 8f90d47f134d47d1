// The module in a real DirectShow run time (Wine's): the system's filter
// graph manager builds the system's file source -> filter -> capturing
// sinks, with the filter created by class id from the registered module. What the sinks
// receive must equal what the Linux build delivers (reference/outputs.txt)
// or what a separate demuxer extracted (host/sample/reference.txt).
#include <gtest/gtest.h>

#include <vector>

#include "ifo/stream_kind.h"
#include "media_guids.h"
#include "property_page_interfaces.h"
#include "tests/windows/reference_data.h"
#include "tests/windows/test_environment.h"
#include "tests/windows/wine_graph.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_info.h"
#include "window_ui.h"

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// The seek scenario of the reference: where to, and how many video samples.
constexpr REFERENCE_TIME kSeekTarget = 10 * kSecond;
constexpr size_t kSeekSamples = 16;
// Bounds after which a wait counts as a failure; the streams arrive in far
// less time.
constexpr DWORD kWaitMs = 60000;

class Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false)); }
  static void TearDownTestSuite() { RunRegsvr32(ModuleFile(), true); }

  // The graph around the system's file source on a file of the tree.
  void Build(const char* relative) {
    ASSERT_EQ(S_OK, graph.Create());
    ASSERT_EQ(S_OK, graph.AddFileSource(CLSID_AsyncReader, SourceFile(relative)));
    ASSERT_EQ(S_OK, graph.ConnectInput());
    ASSERT_EQ(S_OK, graph.ConnectOutputs());
  }

  // Runs until every output has the reference's count of samples, stops,
  // and compares each output with its reference line.
  void PlayAndCompare(const std::vector<std::string>& expected) {
    ASSERT_EQ(S_OK, graph.Run());
    StopAndExpectReference(graph, expected, kWaitMs);
    for (int i = 0; i < graph.OutputCount(); ++i) {
      for (const CaptureRecord& r : graph.Sink(i)->Records()) EXPECT_NE(CaptureRecord::kEndOfStream, r.kind);
    }
  }

  CWineGraph graph;
};

TEST_F(Playback, TheRecordingGivesWhatTheLinuxBuildGives) {
  Build("tests/data/recording/recording.vob");
  PlayAndCompare(LinuxReference("play-recording"));
}

TEST_F(Playback, ASeekOnTheVideoPinGivesWhatTheLinuxBuildGives) {
  Build("host/sample/sample.vob");
  const int video = graph.OutputIndex(L"Video");
  ASSERT_GE(video, 0);
  ASSERT_EQ(S_OK, graph.Run());
  EXPECT_EQ(S_OK, graph.SeekOnceDelivering(video, kSeekTarget, kWaitMs));
  const size_t from = AfterLastFlush(graph.Sink(video)->Records());
  ASSERT_GT(from, 0u);
  // The filter tells where the seek landed, through the interface's last
  // method and its structure as this build lays them out: the video had
  // started, so the reader went on at once, a little before the target.
  ITimeshiftInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, reinterpret_cast<void**>(&pInfo)));
  TIMESHIFT_SEEK_STATUS status{};
  EXPECT_EQ(S_OK, pInfo->GetSeekStatus(&status));
  pInfo->Release();
  EXPECT_EQ(TIMESHIFT_SEEK_LANDED, status.state);
  EXPECT_GE(status.cSeeks, 1);
  EXPECT_EQ(kSeekTarget, status.rtTarget);
  EXPECT_GT(status.llPosition, 0);
  EXPECT_FALSE(status.bNextWaits);
  EXPECT_TRUE(status.bHasTime);
  EXPECT_LE(status.rtPosition, kSeekTarget - 5000000);
  EXPECT_GE(status.rtPosition, kSeekTarget - 2 * kSecond);
  const LONG now = graph.Sink(video)->SampleCount();
  ASSERT_TRUE(graph.Sink(video)->WaitForSamples(now + LONG(kSeekSamples), kWaitMs));
  ASSERT_EQ(S_OK, graph.Stop());
  ASSERT_GE(SamplesFrom(graph.Sink(video)->Records(), from), kSeekSamples);

  const std::vector<std::string> expected = LinuxReference("seek-sample");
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
    ASSERT_TRUE(FindDemuxedStream(s.id, &demuxed)) << s.id;
    const int pin = graph.OutputIndex(s.pin);
    ASSERT_GE(pin, 0) << s.id;
    EXPECT_TRUE(graph.Sink(pin)->WaitForBytes(demuxed.size, kWaitMs)) << s.id;
  }
  ASSERT_EQ(S_OK, graph.Stop());
  for (const PinStream& s : streams) {
    DemuxedStream demuxed;
    FindDemuxedStream(s.id, &demuxed);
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

}  // namespace
