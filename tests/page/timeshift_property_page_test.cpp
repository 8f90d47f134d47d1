// The property page on a stand-in for the filter's control: what the lists
// show for a table and the filter's selections, what a pick calls, and the
// page's connection to its object.
#include <cstring>
#include <functional>

#include "ifo/stream_kind.h"
#include "page_test_frame.h"

using namespace page_test;

namespace {

const std::wstring kNone = L"-- No Subtitle --";

// A table and the filter's selections, and the three lists they must give.
struct FillCase {
  const char* name;
  std::function<void(CFakeTimeshiftControl&)> setup;
  ListView ac3;
  ListView lpcm;
  ListView subtitle;
};

const FillCase kFillCases[] = {
    // Nothing loaded, no input: the selections read 0, so nothing is
    // current, and every list is left disabled.
    {"NewFilter", [](CFakeTimeshiftControl&) {}, {{}, -1, false}, {{}, -1, false}, {{kNone}, -1, false}},
    {"TwoAc3SecondSelected",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddAudio(KIND_AC3, 0x81, "AC3[0x81] - Deutsch");
       c.SetSelections(0x81, 0, 0);
     },
     {{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch"}, 1, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
    // An MPEG audio entry is tagged neither AC-3 nor LPCM.
    {"MpegAudioOnly",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(0, 0xC0, "MPEG1[0xc0] - English");
       c.SetSelections(0, 0, 0);
     },
     {{}, -1, false},
     {{}, -1, false},
     {{kNone}, -1, false}},
    // DTS comes tagged as AC-3 from the IFO reader and is offered with it.
    {"DtsInTheAc3List",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x88, "DTS[0x88] - English");
       c.SetSelections(0x80, 0, 0);
     },
     {{L"DTS[0x88] - English"}, -1, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
    {"NoSubpictureSelected",
     [](CFakeTimeshiftControl& c) {
       c.AddSubpicture(0x20, "English[0x20]");
       c.AddSubpicture(0x21, "Francais[0x21]");
       c.SetSelections(0, 0, 255);
     },
     {{}, -1, false},
     {{}, -1, false},
     {{kNone, L"English[0x20]", L"Francais[0x21]"}, 0, true}},
    // Kinds interleaved: each list keeps its own order and its own current
    // entry.
    {"MixedKinds",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_LPCM, 0xA0, "LPCM[0xa0] - English");
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddAudio(0, 0xC0, "MPEG1[0xc0] - Francais");
       c.AddAudio(KIND_LPCM, 0xA1, "LPCM[0xa1] - Deutsch");
       c.AddSubpicture(0x20, "English[0x20]");
       c.AddSubpicture(0x21, "Francais[0x21]");
       c.SetSelections(0x80, 0xA1, 0x21);
     },
     {{L"AC3[0x80] - English"}, 0, true},
     {{L"LPCM[0xa0] - English", L"LPCM[0xa1] - Deutsch"}, 1, true},
     {{kNone, L"English[0x20]", L"Francais[0x21]"}, 2, true}},
    // Without an IFO: the sub-streams the filter has met, in the order met;
    // kinds the page does not offer (DTS, kind 0) stay out.
    {"MetWithoutIfo",
     [](CFakeTimeshiftControl& c) {
       c.AddMet(KIND_AC3, 0x80, 1);
       c.AddMet(KIND_SUBPICTURE, 0x21, 2);
       c.AddMet(KIND_AC3, 0x81);
       c.AddMet(0, 0x88);
       c.AddMet(KIND_LPCM, 0xA0);
       c.AddMet(KIND_SUBPICTURE, 0x20);
       c.SetSelections(0x80, 0, 0x21);
     },
     {{L"AC3[0x80]", L"AC3[0x81]"}, 0, true},
     {{L"LPCM[0xa0]"}, -1, true},
     {{kNone, L"Subpicture[0x21]", L"Subpicture[0x20]"}, 1, true}},
    // DTS met goes into the AC3 list, after the AC-3 met, as a DVD lists it;
    // the AC-3 choice reported may be a DTS one.
    {"MetDtsWithTheAc3",
     [](CFakeTimeshiftControl& c) {
       c.AddMet(KIND_DTS, 0x88, 2);
       c.AddMet(KIND_AC3, 0x80, 1);
       c.AddMet(KIND_DTS, 0x89);
       c.SetSelections(0x88, 0, 0);
     },
     {{L"AC3[0x80]", L"DTS[0x88]", L"DTS[0x89]"}, 1, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
    // With an IFO: its entries as they are, then what it does not list.
    {"MetBesideTheIfo",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddAudio(KIND_AC3, 0x81, "AC3[0x81] - Deutsch");
       c.AddSubpicture(0x20, "English[0x20]");
       c.AddMet(KIND_AC3, 0x82);
       c.AddMet(KIND_AC3, 0x81);
       c.AddMet(KIND_SUBPICTURE, 0x21);
       c.AddMet(KIND_SUBPICTURE, 0x20);
       c.SetSelections(0x82, 0, 0x21);
     },
     {{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch", L"AC3[0x82]"}, 2, true},
     {{}, -1, false},
     {{kNone, L"English[0x20]", L"Subpicture[0x21]"}, 2, true}},
    // An IFO that lists everything met: exactly its lists.
    {"MetAsTheIfoLists",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddSubpicture(0x20, "English[0x20]");
       c.AddMet(KIND_AC3, 0x80, 1);
       c.AddMet(KIND_SUBPICTURE, 0x20, 2);
       c.SetSelections(0x80, 0, 0x20);
     },
     {{L"AC3[0x80] - English"}, 0, true},
     {{}, -1, false},
     {{kNone, L"English[0x20]"}, 1, true}},
    // A control without ITimeshiftInfo: the table alone.
    {"NoInfoInterface",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddMet(KIND_AC3, 0x81);
       c.m_bAnswerInfo = false;
       c.SetSelections(0x80, 0, 0);
     },
     {{L"AC3[0x80] - English"}, 0, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
    // Two entries with the selected id: the later one is current.
    {"LastMatchIsCurrent",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddAudio(KIND_AC3, 0x81, "AC3[0x81] - Deutsch");
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - Commentary");
       c.AddSubpicture(0x20, "English[0x20]");
       c.AddSubpicture(0x20, "English[0x20] again");
       c.SetSelections(0x80, 0, 0x20);
     },
     {{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch", L"AC3[0x80] - Commentary"}, 2, true},
     {{}, -1, false},
     {{kNone, L"English[0x20]", L"English[0x20] again"}, 2, true}},
    // A selection no entry has: nothing current, the list still offered.
    {"SelectionNotListed",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_LPCM, 0xA0, "LPCM[0xa0] - English");
       c.AddSubpicture(0x20, "English[0x20]");
       c.SetSelections(0x80, 0xA3, 0x25);
     },
     {{}, -1, false},
     {{L"LPCM[0xa0] - English"}, -1, true},
     {{kNone, L"English[0x20]"}, -1, true}},
    // Counts from a table the page cannot trust: only the entries the
    // table has room for are read, a negative count lists nothing.
    {"CountsBeyondTheTable",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.m_table.audioCount = 100000;
       c.m_table.subpictureCount = -3;
       c.SetSelections(0x80, 0, 0);
     },
     {{L"AC3[0x80] - English"}, 0, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
    // Labels that fill their whole array, without a terminator.
    {"UnterminatedLabels",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "");
       std::memset(c.m_table.audio[0].label, 'a', sizeof(c.m_table.audio[0].label));
       c.AddSubpicture(0x20, "");
       std::memset(c.m_table.subpictures[0].label, 's', sizeof(c.m_table.subpictures[0].label));
       c.SetSelections(0x80, 0, 0x20);
     },
     {{std::wstring(256, L'a')}, 0, true},
     {{}, -1, false},
     {{kNone, std::wstring(322, L's')}, 1, true}},
    // A control that fails to report its selections: nothing is current.
    {"SelectionsUnavailable",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.SetSelections(0x80, 0, 255);
       c.m_hrGetSubstreams = E_FAIL;
       c.m_bWriteSubstreams = false;
     },
     {{L"AC3[0x80] - English"}, -1, true},
     {{}, -1, false},
     {{kNone}, -1, false}},
    // A control whose table cannot be read: the page offers nothing.
    {"TableUnavailable",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.AddSubpicture(0x20, "English[0x20]");
       c.SetSelections(0x80, 0, 0x20);
       c.m_hrGetStreamInfo = E_FAIL;
     },
     {{}, -1, false},
     {{}, -1, false},
     {{kNone}, -1, false}},
    {"TableNotWritten",
     [](CFakeTimeshiftControl& c) {
       c.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
       c.m_bWriteStreamInfo = false;
     },
     {{}, -1, false},
     {{}, -1, false},
     {{kNone}, -1, false}},
};

void ExpectList(const char* which, const ListView& actual, const ListView& expected) {
  EXPECT_EQ(actual.items, expected.items) << which;
  EXPECT_EQ(actual.current, expected.current) << which;
  EXPECT_EQ(actual.enabled, expected.enabled) << which;
}

class FillListsTest : public PageFrameTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillListsTest, ListsShowTheTableAndTheSelections) {
  GetParam().setup(m_control);
  Open();
  ExpectList("AC3", List(IDC_AC3_LIST), GetParam().ac3);
  ExpectList("LPCM", List(IDC_LPCM_LIST), GetParam().lpcm);
  ExpectList("Subtitle", List(IDC_SUBTITLE_LIST), GetParam().subtitle);
  // Filling changes nothing in the filter.
  EXPECT_TRUE(m_control.Changes().empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, FillListsTest, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

// A pick in a list and what it must call, in order.
struct PickCase {
  const char* name;
  int list;
  int index;
  std::vector<ControlCall> calls;
};

const PickCase kPickCases[] = {
    {"FirstAc3", IDC_AC3_LIST, 0, {Set(KIND_AC3, 0x80)}},
    {"SecondAc3", IDC_AC3_LIST, 1, {Set(KIND_AC3, 0x81)}},
    {"SecondLpcm", IDC_LPCM_LIST, 1, {Set(KIND_LPCM, 0xA1)}},
    // A subpicture pick also asks for the pin it needs.
    {"FirstSubtitle", IDC_SUBTITLE_LIST, 1, {Set(KIND_SUBPICTURE, 0x20), Add(KIND_SUBPICTURE)}},
    {"SecondSubtitle", IDC_SUBTITLE_LIST, 2, {Set(KIND_SUBPICTURE, 0x22), Add(KIND_SUBPICTURE)}},
    {"NoSubtitle", IDC_SUBTITLE_LIST, 0, {Set(KIND_SUBPICTURE, 255), Add(KIND_SUBPICTURE)}},
};

class PickTest : public PageFrameTest, public ::testing::WithParamInterface<PickCase> {
 protected:
  void SetUp() override {
    PageFrameTest::SetUp();
    m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
    m_control.AddAudio(KIND_LPCM, 0xA0, "LPCM[0xa0] - English");
    m_control.AddAudio(KIND_AC3, 0x81, "AC3[0x81] - Deutsch");
    m_control.AddAudio(KIND_LPCM, 0xA1, "LPCM[0xa1] - Deutsch");
    m_control.AddSubpicture(0x20, "English[0x20]");
    m_control.AddSubpicture(0x22, "Deutsch[0x22]");
    m_control.SetSelections(0x81, 0xA0, 0x20);
  }
};

TEST_P(PickTest, APickSwitchesTheFilterAtOnce) {
  Open();
  m_control.ClearCalls();
  ASSERT_EQ(m_frame->PickListItem(GetParam().list, GetParam().index), S_OK);
  // Only the changes: the page reads neither the table nor the selections
  // again, and the list keeps what the user picked.
  EXPECT_EQ(m_control.Calls(), GetParam().calls);
  EXPECT_EQ(List(GetParam().list).current, GetParam().index);
}

TEST_P(PickTest, OnlyTheSelectionChangeActs) {
  Open();
  m_control.ClearCalls();
  // A mouse pick drops the list down, changes it, confirms and closes it.
  HWND list = GetDlgItem(Dialog(), GetParam().list);
  ASSERT_EQ(QorPickListItem(list, GetParam().index, QOR_PICK_WITH_MOUSE), S_OK);
  EXPECT_EQ(m_control.Calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Picks, PickTest, ::testing::ValuesIn(kPickCases),
                         [](const ::testing::TestParamInfo<PickCase>& info) { return info.param.name; });

// A sub-stream the filter met may have no pin yet: a pick makes the pin of
// its kind, then switches it.
struct MetPickCase {
  const char* name;
  int list;
  int index;
  std::vector<ControlCall> calls;
};

const MetPickCase kMetPickCases[] = {
    {"IfoAc3AsBefore", IDC_AC3_LIST, 0, {Set(KIND_AC3, 0x80)}},
    {"MetAc3", IDC_AC3_LIST, 1, {Add(KIND_AC3), Set(KIND_AC3, 0x81)}},
    {"MetLpcm", IDC_LPCM_LIST, 0, {Add(KIND_LPCM), Set(KIND_LPCM, 0xA2)}},
    {"IfoSubtitleAsBefore", IDC_SUBTITLE_LIST, 1, {Set(KIND_SUBPICTURE, 0x20), Add(KIND_SUBPICTURE)}},
    {"MetSubtitle", IDC_SUBTITLE_LIST, 2, {Add(KIND_SUBPICTURE), Set(KIND_SUBPICTURE, 0x23)}},
    // A DTS stream has a pin only where the filter found one: no AC-3 pin is
    // made for it, the choice goes through the AC-3 kind.
    {"MetDtsMakesNoAc3Pin", IDC_AC3_LIST, 2, {Set(KIND_AC3, 0x89)}},
    {"NoSubtitle", IDC_SUBTITLE_LIST, 0, {Set(KIND_SUBPICTURE, 255), Add(KIND_SUBPICTURE)}},
};

class MetPickTest : public PageFrameTest, public ::testing::WithParamInterface<MetPickCase> {};

TEST_P(MetPickTest, APickOfAMetSubstreamMakesItsPinFirst) {
  m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
  m_control.AddSubpicture(0x20, "English[0x20]");
  m_control.AddMet(KIND_AC3, 0x81);
  m_control.AddMet(KIND_LPCM, 0xA2);
  m_control.AddMet(KIND_SUBPICTURE, 0x23);
  m_control.AddMet(KIND_DTS, 0x89);
  m_control.SetSelections(0x80, 0, 0x20);
  Open();
  m_control.ClearCalls();
  ASSERT_EQ(m_frame->PickListItem(GetParam().list, GetParam().index), S_OK);
  EXPECT_EQ(m_control.Calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(MetPicks, MetPickTest, ::testing::ValuesIn(kMetPickCases),
                         [](const ::testing::TestParamInfo<MetPickCase>& info) { return info.param.name; });

using TimeshiftPageTest = PageFrameTest;

TEST_F(TimeshiftPageTest, EveryListedEntryCanBePicked) {
  // More AC-3 entries than a program chain lists: each still maps to its id.
  for (int i = 0; i < 12; ++i) {
    char label[32];
    std::snprintf(label, sizeof(label), "AC3[0x%x]", 0x80 + i);
    m_control.AddAudio(KIND_AC3, static_cast<BYTE>(0x80 + i), label);
  }
  m_control.SetSelections(0x8B, 0, 0);
  Open();
  ListView ac3 = List(IDC_AC3_LIST);
  ASSERT_EQ(ac3.items.size(), 12u);
  EXPECT_EQ(ac3.current, 11);
  m_control.ClearCalls();
  ASSERT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 10), S_OK);
  ASSERT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 11), S_OK);
  EXPECT_EQ(m_control.Calls(), (std::vector<ControlCall>{Set(KIND_AC3, 0x8A), Set(KIND_AC3, 0x8B)}));
}

TEST_F(TimeshiftPageTest, ASelectionChangeWithoutACurrentEntryCallsNothing) {
  m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
  m_control.AddSubpicture(0x20, "English[0x20]");
  Open();
  ASSERT_EQ(List(IDC_AC3_LIST).current, -1);
  m_control.ClearCalls();
  for (int id : {IDC_AC3_LIST, IDC_LPCM_LIST, IDC_SUBTITLE_LIST}) {
    HWND list = GetDlgItem(Dialog(), id);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  EXPECT_TRUE(m_control.Calls().empty());
}

TEST_F(TimeshiftPageTest, AnEmptyListCannotBeReached) {
  Open();
  // A new filter: "-- No Subtitle --" is there, but the user cannot get at it.
  EXPECT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, 0), E_ACCESSDENIED);
  EXPECT_TRUE(m_control.Calls().size() == 2u);  // the table and the selections, nothing else
  EXPECT_TRUE(m_control.Changes().empty());
}

TEST_F(TimeshiftPageTest, HandlesCommandsOfItsListsOnly) {
  HRESULT hr = S_OK;
  CTimeshiftPropertyPage* page = static_cast<CTimeshiftPropertyPage*>(CTimeshiftPropertyPage::CreateInstance(nullptr, &hr));
  ASSERT_NE(page, nullptr);
  page->NonDelegatingAddRef();
  // Not connected: the page claims its lists' commands and calls nothing.
  for (int id : {IDC_AC3_LIST, IDC_LPCM_LIST, IDC_SUBTITLE_LIST}) {
    for (int code : {CBN_SELCHANGE, CBN_DROPDOWN, CBN_CLOSEUP}) {
      EXPECT_EQ(page->OnReceiveMessage(nullptr, WM_COMMAND, MAKEWPARAM(id, code), 0), TRUE) << id << " " << code;
    }
  }
  EXPECT_EQ(page->OnReceiveMessage(nullptr, WM_COMMAND, MAKEWPARAM(1002, CBN_SELCHANGE), 0), FALSE);
  EXPECT_EQ(page->OnReceiveMessage(nullptr, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0), FALSE);
  EXPECT_EQ(page->OnReceiveMessage(nullptr, WM_NOTIFY, MAKEWPARAM(IDC_AC3_LIST, CBN_SELCHANGE), 0), FALSE);
  page->NonDelegatingRelease();
}

TEST_F(TimeshiftPageTest, ConnectsOnlyToTheControlSurface) {
  m_control.m_bAnswerControl = false;
  ASSERT_EQ(QorCreatePropertyFrame(nullptr, nullptr, m_control.Unknown(), CreatePage, nullptr, m_frame.Receive()), S_OK);
  HRESULT connect = S_OK;
  m_frame->GetConnectResult(0, &connect);
  EXPECT_EQ(connect, E_NOINTERFACE);
  EXPECT_EQ(m_control.m_cRef.load(), 1);
  // Unconnected, it still shows: nothing to offer.
  EXPECT_EQ(List(IDC_SUBTITLE_LIST).items, std::vector<std::wstring>{kNone});
  CComRef<IPropertyPage> page = Page();
  EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);
}

// One reference for the control and one for the info interface, both let
// go of at the disconnection.
TEST_F(TimeshiftPageTest, HoldsItsReferencesOnlyWhileConnected) {
  Open();
  EXPECT_EQ(m_control.m_cRef.load(), 3);
  CComRef<IPropertyPage> page = Page();
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(m_control.m_cRef.load(), 1);
  EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);
}

TEST_F(TimeshiftPageTest, WithoutTheInfoInterfaceHoldsTheControlAlone) {
  m_control.m_bAnswerInfo = false;
  Open();
  EXPECT_EQ(m_control.m_cRef.load(), 2);
  CComRef<IPropertyPage> page = Page();
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(m_control.m_cRef.load(), 1);
  EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);
}

TEST_F(TimeshiftPageTest, ADisconnectedPageKeepsItsEntriesButSwitchesNothing) {
  m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
  m_control.AddSubpicture(0x20, "English[0x20]");
  m_control.SetSelections(0x80, 0, 0x20);
  Open();
  CComRef<IPropertyPage> page = Page();
  ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
  ExpectList("AC3", List(IDC_AC3_LIST), {{L"AC3[0x80] - English"}, -1, true});
  ExpectList("Subtitle", List(IDC_SUBTITLE_LIST), {{kNone, L"English[0x20]"}, -1, true});
  m_control.ClearCalls();
  EXPECT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 0), S_OK);
  EXPECT_EQ(m_frame->PickListItem(IDC_SUBTITLE_LIST, 1), S_OK);
  EXPECT_TRUE(m_control.Calls().empty());
}

TEST_F(TimeshiftPageTest, ReactivationReadsTheSelectionsAnewButKeepsTheTable) {
  m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
  m_control.AddAudio(KIND_AC3, 0x81, "AC3[0x81] - Deutsch");
  m_control.SetSelections(0x80, 0, 0);
  Open();
  CComRef<IPropertyPage> page = Page();
  ASSERT_EQ(page->Deactivate(), S_OK);
  // The filter changed meanwhile: a new table and another selection.
  m_control.m_table.audioCount = 1;
  m_control.AddSubpicture(0x20, "English[0x20]");
  m_control.SetSelections(0x81, 0, 0);
  RECT area = {7, 7, 300, 250};
  ASSERT_EQ(page->Activate(m_frame->GetFrameWindow(), &area, FALSE), S_OK);
  HWND dialog = nullptr;
  for (HWND child : QorGetChildWindows(m_frame->GetFrameWindow())) {
    if (GetDlgItem(child, IDC_AC3_LIST) != nullptr) dialog = child;
  }
  ASSERT_NE(dialog, nullptr);
  QOR_WINDOW_STATE ac3, subtitle;
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(dialog, IDC_AC3_LIST), &ac3));
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(dialog, IDC_SUBTITLE_LIST), &subtitle));
  EXPECT_EQ(ac3.items, (std::vector<std::wstring>{L"AC3[0x80] - English", L"AC3[0x81] - Deutsch"}));
  EXPECT_EQ(ac3.curSel, 1);
  EXPECT_EQ(subtitle.items, std::vector<std::wstring>{kNone});
  int tableReads = 0;
  for (const ControlCall& call : m_control.Calls()) tableReads += call.method == ControlCall::kGetStreamInfo;
  EXPECT_EQ(tableReads, 1);
}

// What the filter has met grows as a recording plays: each activation
// reads it anew.
TEST_F(TimeshiftPageTest, ReactivationListsWhatTheFilterMetMeanwhile) {
  m_control.AddMet(KIND_AC3, 0x80, 1);
  m_control.SetSelections(0x80, 0, 0);
  Open();
  EXPECT_EQ(List(IDC_AC3_LIST).items, std::vector<std::wstring>{L"AC3[0x80]"});
  CComRef<IPropertyPage> page = Page();
  ASSERT_EQ(page->Deactivate(), S_OK);
  m_control.AddMet(KIND_AC3, 0x81);
  RECT area = {7, 7, 300, 250};
  ASSERT_EQ(page->Activate(m_frame->GetFrameWindow(), &area, FALSE), S_OK);
  HWND dialog = nullptr;
  for (HWND child : QorGetChildWindows(m_frame->GetFrameWindow())) {
    if (GetDlgItem(child, IDC_AC3_LIST) != nullptr) dialog = child;
  }
  ASSERT_NE(dialog, nullptr);
  QOR_WINDOW_STATE ac3;
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(dialog, IDC_AC3_LIST), &ac3));
  EXPECT_EQ(ac3.items, (std::vector<std::wstring>{L"AC3[0x80]", L"AC3[0x81]"}));
  EXPECT_EQ(ac3.curSel, 0);
}

TEST_F(TimeshiftPageTest, NeverDirtyAndNothingToApply) {
  m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
  Open();
  ASSERT_EQ(m_frame->PickListItem(IDC_AC3_LIST, 0), S_OK);
  CComRef<IPropertyPage> page = Page();
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(m_frame->Apply(), S_OK);
  DWORD flags = 0;
  ULONG calls = 0;
  m_frame->GetStatusChanges(&flags, &calls);
  EXPECT_EQ(calls, 0u);
}

}  // namespace
