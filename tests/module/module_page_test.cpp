// The property page on a real filter, both from the registered module, as a
// host shows it: the frame asks the filter for its pages and creates the
// page through COM. The lists for the tables the IFO reader makes from real
// files, and picks that reach a running filter.
#include <functional>
#include <memory>
#include <vector>

#include "ifo/stream_kind.h"
#include "module_graph.h"
#include "module_test_support.h"
#include "page/timeshift_page_resources.h"
#include "platform/system/headless_ui.h"
#include "platform/system/property_frame.h"
#include "property_page_interfaces.h"
#include "tests/support/temp_file.h"

using namespace module_test;

namespace {

const std::wstring kNone = L"-- No Subtitle --";
const std::string kRecording = "recording/recording.vob";
const std::string kAc3Ifo = "ifo/vts_ac3.ifo";         // AC3[0x80] - English, AC3[0x81] - Deutsch
const std::string kMpegSubsIfo = "ifo/vts_mpeg_subs.ifo";  // MPEG1[0xc0] - Francais, LPCM[0xa0] - English; English[0x20], Francais[0x21]

struct ListView {
  std::vector<std::wstring> items;  // entries, in order
  int current = -1;                 // current entry; -1 for none
  bool enabled = false;             // the user can reach it
};

struct Selections {
  BYTE ac3 = 0, lpcm = 0, subpicture = 0;
};

// An IFO fixture with one audio stream's coding changed.
std::vector<uint8_t> PatchedIfo(const std::string& from, size_t audioIndex, BYTE codingMode) {
  std::vector<uint8_t> bytes = qor_test::ReadWholeFile(DataPath(from));
  // The VTS audio attributes: 8 bytes per stream from 0x204, the coding
  // mode in bits 7-5 of the first.
  const size_t at = 0x204 + 8 * audioIndex;
  if (at < bytes.size()) bytes[at] = static_cast<uint8_t>((bytes[at] & 0x1F) | (codingMode << 5));
  return bytes;
}

class ModulePageTest : public LoadedModuleTest {
 protected:
  void SetUp() override {
    LoadedModuleTest::SetUp();
    ASSERT_EQ(m_register(), S_OK);
    m_graph = std::make_unique<CModuleGraph>();
    ASSERT_EQ(m_graph->Created(), S_OK);
  }
  void TearDown() override {
    m_frame.Reset();
    m_graph.reset();
    LoadedModuleTest::TearDown();
  }

  // Shows the filter's properties, as a host does: pages named by the
  // filter, created through COM.
  void OpenPage() {
    m_frame.Reset();
    ASSERT_EQ(QorCreatePropertyFrame(nullptr, L"TimeShift", m_graph->Filter(), nullptr, nullptr, m_frame.Receive()),
              S_OK);
    ASSERT_EQ(m_frame->GetPageCount(), 1u);
    CLSID clsid = GUID_NULL;
    m_frame->GetPageClsid(0, &clsid);
    EXPECT_EQ(clsid, CLSID_TimeshiftPropertyPage);
    HRESULT connect = E_FAIL;
    m_frame->GetConnectResult(0, &connect);
    ASSERT_EQ(connect, S_OK);
    ASSERT_NE(m_frame->GetPageWindow(0), nullptr);
  }

  ListView List(int id) const {
    QOR_WINDOW_STATE state;
    ListView view;
    if (!QorGetWindowState(GetDlgItem(m_frame->GetPageWindow(0), id), &state)) return view;
    view.items = state.items;
    view.current = state.curSel;
    view.enabled = state.visible && state.enabled;
    return view;
  }

  Selections Current() const {
    Selections s;
    EXPECT_EQ(m_graph->Control()->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture), S_OK);
    return s;
  }

  int PinsNamed(const std::wstring& name) const {
    int n = 0;
    for (const std::wstring& pin : m_graph->OutputNames()) n += pin == name;
    return n;
  }

  std::unique_ptr<CModuleGraph> m_graph;
  CComRef<IHeadlessPropertyFrame> m_frame;  // the frame showing the filter's page
};

void ExpectList(const char* which, const ListView& actual, const ListView& expected) {
  EXPECT_EQ(actual.items, expected.items) << which;
  EXPECT_EQ(actual.current, expected.current) << which;
  EXPECT_EQ(actual.enabled, expected.enabled) << which;
}

// What the filter was given before the page opened, and what the page shows.
struct FilterCase {
  const char* name;
  std::function<void(CModuleGraph&)> setup;
  ListView ac3;
  ListView lpcm;
  ListView subtitle;
};

const FilterCase kFilterCases[] = {
    // Nothing loaded, no input: no parser, so every selection reads 0.
    {"NewFilter", [](CModuleGraph&) {}, {{}, -1, false}, {{}, -1, false}, {{kNone}, -1, false}},
    {"TwoAc3SecondCurrent",
     [](CModuleGraph& g) {
       g.Control()->LoadStreamInfo(DataPath(kAc3Ifo).c_str());
       ASSERT_EQ(g.ConnectInput(DataPath(kRecording)), S_OK);
       g.Control()->SetSubstream(KIND_AC3, 0x81);
     },
     {{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch"}, 1, true},
     // The recording's LPCM, which this IFO does not list, as the filter met it.
     {{L"LPCM[0xa0]"}, 0, true},
     {{kNone}, -1, false}},
    // The table lists the subpictures before the input connects, so the
    // filter made their pin, bound to the first sub-stream. The IFO numbers
    // its MPEG and LPCM streams 0 each; the recording's LPCM stream 0xA0 is
    // the one the LPCM list shows. The recording's AC-3, which the table
    // does not list, comes as met.
    {"MpegAudioAndLpcm",
     [](CModuleGraph& g) {
       g.Control()->LoadStreamInfo(DataPath(kMpegSubsIfo).c_str());
       ASSERT_EQ(g.ConnectInput(DataPath(kRecording)), S_OK);
     },
     {{L"AC3[0x80]"}, 0, true},
     {{L"LPCM[0xa0] - English"}, 0, true},
     {{kNone, L"English[0x20]", L"Francais[0x21]"}, 1, true}},
    {"NoSubtitleCurrent",
     [](CModuleGraph& g) {
       g.Control()->LoadStreamInfo(DataPath(kMpegSubsIfo).c_str());
       ASSERT_EQ(g.ConnectInput(DataPath(kRecording)), S_OK);
       g.Control()->SetSubstream(KIND_SUBPICTURE, 255);
     },
     {{L"AC3[0x80]"}, 0, true},
     {{L"LPCM[0xa0] - English"}, 0, true},
     {{kNone, L"English[0x20]", L"Francais[0x21]"}, 0, true}},
    // Without an IFO the page lists what the filter met in the recording.
    {"NoIfo",
     [](CModuleGraph& g) { ASSERT_EQ(g.ConnectInput(DataPath(kRecording)), S_OK); },
     {{L"AC3[0x80]"}, 0, true},
     {{L"LPCM[0xa0]"}, 0, true},
     {{kNone}, -1, false}},
    // Without an input the filter's table still fills the lists.
    {"LoadedWithoutInput",
     [](CModuleGraph& g) { g.Control()->LoadStreamInfo(DataPath(kAc3Ifo).c_str()); },
     {{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch"}, -1, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
};

class ModulePageListsTest : public ModulePageTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ModulePageListsTest, TheListsShowTheFiltersTable) {
  GetParam().setup(*m_graph);
  OpenPage();
  ExpectList("AC3", List(IDC_AC3_LIST), GetParam().ac3);
  ExpectList("LPCM", List(IDC_LPCM_LIST), GetParam().lpcm);
  ExpectList("Subtitle", List(IDC_SUBTITLE_LIST), GetParam().subtitle);
}

INSTANTIATE_TEST_SUITE_P(Filters, ModulePageListsTest, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(ModulePageTest, DtsIsOfferedWithAc3) {
  qor_test::CTempFile ifo(PatchedIfo(kAc3Ifo, 1, 6));  // the second stream coded as DTS
  ASSERT_TRUE(ifo.Ok());
  m_graph->Control()->LoadStreamInfo(ifo.Path().c_str());
  ASSERT_EQ(m_graph->ConnectInput(DataPath(kRecording)), S_OK);
  OpenPage();
  // The recording's AC-3 is sub-stream 0x80, which the probe chose.
  ExpectList("AC3", List(IDC_AC3_LIST), {{L"AC3[0x80] - English", L"DTS[0x89] - Deutsch"}, 0, true});
  // A DTS entry's pick goes to the DTS pin, never to the AC-3 one: this
  // recording has no DTS, so the AC-3 pin keeps carrying 0x80.
  ASSERT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 1), S_OK);
  EXPECT_EQ(Current().ac3, 0x80);
  EXPECT_EQ(PinsNamed(L"DTS"), 0);
}

TEST_F(ModulePageTest, PicksReachARunningFilter) {
  // Tables loaded after the input connected force no pins: the page's
  // picks make the subpicture pin.
  ASSERT_EQ(m_graph->ConnectInput(DataPath(kRecording)), S_OK);
  ASSERT_EQ(m_graph->ConnectOutputs(), S_OK);
  ASSERT_EQ(m_graph->Run(), S_OK);
  ASSERT_TRUE(m_graph->WaitForSamples(L"Video", 1));
  ASSERT_EQ(PinsNamed(L"AC3"), 1);

  m_graph->Control()->LoadStreamInfo(DataPath(kAc3Ifo).c_str());
  OpenPage();
  ExpectList("AC3", List(IDC_AC3_LIST), {{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch"}, 0, true});
  ASSERT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 1), S_OK);
  EXPECT_EQ(Current().ac3, 0x81);
  ASSERT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 0), S_OK);
  EXPECT_EQ(Current().ac3, 0x80);

  m_graph->Control()->LoadStreamInfo(DataPath(kMpegSubsIfo).c_str());
  OpenPage();
  EXPECT_EQ(PinsNamed(L"Subpicture"), 0);
  ExpectList("Subtitle", List(IDC_SUBTITLE_LIST), {{kNone, L"English[0x20]", L"Francais[0x21]"}, -1, true});
  // The first pick finds no subpicture stream to switch; the pin it makes
  // starts on the first sub-stream, whichever entry was picked.
  ASSERT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, 2), S_OK);
  EXPECT_EQ(PinsNamed(L"Subpicture"), 1);
  EXPECT_EQ(Current().subpicture, 0x20);
  // From then on a pick switches that pin.
  struct Pick {
    int index;
    BYTE substream;
  };
  for (const Pick& pick : {Pick{2, 0x21}, Pick{0, 255}, Pick{1, 0x20}}) {
    ASSERT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, pick.index), S_OK);
    EXPECT_EQ(Current().subpicture, pick.substream) << pick.index;
  }
  EXPECT_EQ(PinsNamed(L"Subpicture"), 1);
  // The AC-3 choice stayed, and the graph still streams.
  EXPECT_EQ(Current().ac3, 0x80);
  FILTER_STATE state = State_Stopped;
  ASSERT_EQ(m_graph->Filter()->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  ASSERT_EQ(m_graph->Stop(), S_OK);
}

TEST_F(ModulePageTest, NoSubtitleMakesThePinToo) {
  ASSERT_EQ(m_graph->ConnectInput(DataPath(kRecording)), S_OK);
  m_graph->Control()->LoadStreamInfo(DataPath(kMpegSubsIfo).c_str());
  OpenPage();
  ASSERT_EQ(PinsNamed(L"Subpicture"), 0);
  ASSERT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, 0), S_OK);
  EXPECT_EQ(PinsNamed(L"Subpicture"), 1);
  EXPECT_EQ(Current().subpicture, 0x20);
  ASSERT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, 0), S_OK);
  EXPECT_EQ(Current().subpicture, 255);
}

TEST_F(ModulePageTest, ThePageRefusesAnObjectWithoutTheControl) {
  IPropertyPage* page = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TimeshiftPropertyPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  IUnknown* source = m_graph->Source();
  EXPECT_EQ(page->SetObjects(1, &source), E_NOINTERFACE);
  EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);
  page->Release();
}

TEST_F(ModulePageTest, TheDialogIsTheModulesOwn) {
  OpenPage();
  // The page found its dialog through the handle of the module it lives in.
  EXPECT_EQ(GetWindowLongPtrW(m_frame->GetPageWindow(0), GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(m_module));
  LPCWSTR title = nullptr;
  ASSERT_EQ(m_frame->GetPageTitle(0, &title), S_OK);
  EXPECT_STREQ(title, L"TimeShift Property");
  // While the page and the filter live, the module must stay.
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
}

// The page holds the filter it shows: after the host tore the graph down
// and let go of the filter, the page still shows its lists and a pick still
// reaches the (now disconnected) filter; closing the page lets go of the
// filter, and with it of the module.
TEST_F(ModulePageTest, ThePageOutlivesTheGraphAndTheFilter) {
  m_graph->Control()->LoadStreamInfo(DataPath(kMpegSubsIfo).c_str());
  ASSERT_EQ(m_graph->ConnectInput(DataPath(kRecording)), S_OK);
  ASSERT_EQ(m_graph->ConnectOutputs(), S_OK);
  ASSERT_EQ(m_graph->Run(), S_OK);
  ASSERT_TRUE(m_graph->WaitForSamples(L"Video", 1));
  OpenPage();
  m_graph.reset();
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  ExpectList("Subtitle", List(IDC_SUBTITLE_LIST), {{kNone, L"English[0x20]", L"Francais[0x21]"}, 1, true});
  for (int index : {2, 0, 1}) EXPECT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, index), S_OK) << index;
  m_frame.Reset();
  EXPECT_EQ(m_canUnloadNow(), S_OK);
}

}  // namespace
