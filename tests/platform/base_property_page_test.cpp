// CBasePropertyPage: page site, objects, the dialog's life, messages routed
// to the page, page information, dirty state and Apply; and the module
// resources the base finds the dialog and the title in.
#include <gtest/gtest.h>

#include <cwchar>

#include "page_test_support.h"
#include "platform/base/module_resources.h"
#include "platform/system/headless_ui.h"
#include "system_services.h"

using namespace page_test;

namespace {

// Positions and sizes are in dialog units, not pixels. The list comes first and the caption
// second, and the activation test relies on that order. The caption has no id of its own, hence
// the -1.
const DLGITEMTEMPLATEDESC kPageItems[] = {
    {0, 0, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 62, 78, 112, 83, kListId, L"ComboBox", nullptr},
    {0, 0, SS_LEFT | WS_VISIBLE, 7, 3, 87, 16, static_cast<DWORD>(-1), L"Static", L"Caption"},
};
// The style has no WS_VISIBLE, so a visible dialog after Activate is the page's doing. The final 2
// must match the number of entries in kPageItems, and 195 by 138 is what the page sizes below are
// worked out from.
const DLGTEMPLATEDESC kPageDialog = {
    0, WS_EX_TRANSPARENT, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 195, 138, nullptr, 8, 400, FALSE, 1,
    L"MS Sans Serif", kPageItems, 2};

// The template can be found, but its only control names a window class that is not registered.
// This makes dialog creation fail later than a missing template does.
const DLGITEMTEMPLATEDESC kBrokenItems[] = {{0, 0, WS_VISIBLE, 0, 0, 10, 10, 1, L"NoSuchClass", nullptr}};
const DLGTEMPLATEDESC kBrokenDialog = {
    0, 0, WS_CHILD, 0, 0, 50, 50, nullptr, 0, 0, FALSE, 0, nullptr, kBrokenItems, 1};

// There is deliberately no entry for kMissingDialogId, since the failure tests need a lookup that
// finds nothing. The entry counts in g_Resources have to be changed along with these tables.
const DIALOGRESOURCE kDialogs[] = {{kDialogId, &kPageDialog}, {kBrokenDialogId, &kBrokenDialog}};
// String 9 has two characters outside ASCII, so LoadStringA has something to convert.
const STRINGRESOURCE kStrings[] = {{kTitleId, L"Test Page"}, {9, L"Caf\u00e9 \u20ac"}};

}  // namespace

// This test binary's module resources.
const MODULERESOURCES g_Resources = {kDialogs, 2, kStrings, 2};

namespace {

// The page's dialog at 8 points and 96 dots per inch: 6 x 13 pixel cells.
constexpr LONG kPageWidth = 293;   // 195 * 6 / 4, rounded
// 138 * 13 is 1794, and 1794 / 8 = 224.25 gives 224. The width is 1170 / 4 = 292.5 and gives 293,
// so halves must round up and plain integer division would be one short.
constexpr LONG kPageHeight = 224;  // 138 * 13 / 8, rounded

// Each test gets a frame window and a page holding one reference. The site and the object are
// fixture members, so they outlive the page, which may still hold references to them.
class PropertyPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display setting is shared by the whole process, so it is put back to its default before
    // each test measures anything.
    QorSetDisplayDpi(0);
    // Taken before the page is created and compared after it is released, so a page leaked by a
    // test is reported in TearDown.
    m_objectsBefore = CBaseObject::ObjectsActive();
    m_parent = CreateWindowExW(0, L"#32770", L"Frame", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    m_page = new CTestPage();
    m_page->AddRef();
  }
  void TearDown() override {
    // A test that releases the page itself must set m_page to null, or it would be released twice
    // here.
    if (m_page) m_page->Release();
    DestroyWindow(m_parent);
    EXPECT_EQ(CBaseObject::ObjectsActive(), m_objectsBefore);
  }

  // Connected and active, as a frame leaves a page it shows.
  void Open() {
    ASSERT_EQ(m_page->SetPageSite(&m_site), S_OK);
    IUnknown* objects[] = {m_object.Unknown()};
    ASSERT_EQ(m_page->SetObjects(1, objects), S_OK);
    ASSERT_EQ(m_page->Activate(m_parent, &m_rect, FALSE), S_OK);
  }

  LONG m_objectsBefore = 0;
  HWND m_parent = nullptr;
  CTestPage* m_page = nullptr;
  CTestSite m_site;
  CTestObject m_object;
  // 300 by 230 pixels, unlike the 293 by 224 of the template, so the activation test can tell that
  // the frame's rectangle decides the size.
  RECT m_rect = {5, 6, 305, 236};
};

TEST_F(PropertyPageTest, AnswersIPropertyPage) {
  IPropertyPage* page = nullptr;
  ASSERT_EQ(m_page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  EXPECT_EQ(page, static_cast<IPropertyPage*>(m_page));
  IUnknown* unknown = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // A non-null start value shows that the failing query clears the pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(page->QueryInterface(IID_IPropertyPageSite, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  unknown->Release();
  page->Release();
  EXPECT_EQ(m_page->Help(L"x"), E_NOTIMPL);
  EXPECT_EQ(m_page->TranslateAccelerator(nullptr), E_NOTIMPL);
}

TEST_F(PropertyPageTest, PageSiteIsHeldOnceAndReleased) {
  EXPECT_EQ(m_page->SetPageSite(nullptr), E_UNEXPECTED);  // none to let go of
  EXPECT_EQ(m_page->SetPageSite(&m_site), S_OK);
  // One reference is the site's own and the other the page's. The refused second call must leave
  // this at 2.
  EXPECT_EQ(m_site.refs, 2);
  EXPECT_EQ(m_page->SetPageSite(&m_site), E_UNEXPECTED);
  EXPECT_EQ(m_site.refs, 2);
  EXPECT_EQ(m_page->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(m_site.refs, 1);
  EXPECT_EQ(m_page->Site(), nullptr);

  // A page released with its site still set lets go of it.
  m_page->SetPageSite(&m_site);
  m_page->Release();
  m_page = nullptr;
  EXPECT_EQ(m_site.refs, 1);
}

TEST_F(PropertyPageTest, SetObjectsConnectsAndDisconnects) {
  IUnknown* none[] = {nullptr};
  IUnknown* objects[] = {m_object.Unknown(), nullptr};
  EXPECT_EQ(m_page->SetObjects(1, nullptr), E_POINTER);
  EXPECT_EQ(m_page->SetObjects(1, none), E_INVALIDARG);
  // Bad arguments are rejected before any of the page's own code runs.
  EXPECT_TRUE(m_page->calls.empty());

  // The first object is the one connected.
  EXPECT_EQ(m_page->SetObjects(2, objects), S_OK);
  EXPECT_EQ(m_page->Object(), m_object.Unknown());
  EXPECT_TRUE(m_page->ObjectSet());
  EXPECT_EQ(m_object.refs, 2);
  EXPECT_EQ(m_page->SetObjects(1, objects), E_UNEXPECTED);  // connected already
  EXPECT_EQ(m_object.refs, 2);

  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
  EXPECT_FALSE(m_page->ObjectSet());
  EXPECT_EQ(m_object.refs, 1);
  // The page's own answer comes back when nothing is connected.
  EXPECT_EQ(m_page->SetObjects(0, nullptr), E_UNEXPECTED);
  // Only one connect is listed, so the call refused because an object was already connected never
  // reached the page. Both disconnects did, including the one with nothing connected.
  EXPECT_EQ(m_page->calls, (std::vector<std::string>{"connect", "disconnect", "disconnect"}));

  // A refusal leaves the page unconnected and may be retried.
  m_page->connectResult = E_NOINTERFACE;
  EXPECT_EQ(m_page->SetObjects(1, objects), E_NOINTERFACE);
  EXPECT_FALSE(m_page->ObjectSet());
  m_page->connectResult = S_OK;
  EXPECT_EQ(m_page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
}

TEST_F(PropertyPageTest, ActivateCreatesTheDialogAndFillsIt) {
  Open();
  HWND dlg = m_page->Dialog();
  ASSERT_NE(dlg, nullptr);
  // The order is exact: WM_INITDIALOG arrives while the dialog is being created, and the page's
  // activation code runs only once the dialog exists.
  EXPECT_EQ(m_page->calls, (std::vector<std::string>{"connect", "initdialog", "activate"}));
  // The page knows its dialog from WM_INITDIALOG on.
  EXPECT_EQ(m_page->hwndAtInit, dlg);
  EXPECT_EQ(m_page->dlgAtInit, dlg);
  EXPECT_EQ(m_page->hwndAtActivate, dlg);
  EXPECT_EQ(m_page->DialogFromInit(), dlg);

  // A child of the frame, where the frame asked, shown.
  EXPECT_EQ(GetParent(dlg), m_parent);
  QOR_WINDOW_STATE state;
  ASSERT_TRUE(QorGetWindowState(dlg, &state));
  EXPECT_EQ(state.rect.left, m_rect.left);
  EXPECT_EQ(state.rect.top, m_rect.top);
  EXPECT_EQ(state.rect.right, m_rect.right);
  EXPECT_EQ(state.rect.bottom, m_rect.bottom);
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.exStyle, static_cast<DWORD>(WS_EX_TRANSPARENT));

  std::vector<QOR_WINDOW_STATE> controls = QorDescribeDialog(dlg);
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].id, kListId);
  // The template holds no items, so these three and the selection of index 1 come from the page's
  // own code.
  EXPECT_EQ(controls[0].items, (std::vector<std::wstring>{L"zero", L"one", L"two"}));
  EXPECT_EQ(controls[0].curSel, 1);
  EXPECT_EQ(controls[1].text, L"Caption");

  EXPECT_EQ(m_page->Activate(m_parent, &m_rect, FALSE), E_UNEXPECTED);  // active already
  // The refused second Activate must not leave another dialog under the frame.
  EXPECT_EQ(QorGetChildWindows(m_parent).size(), 1u);
}

TEST_F(PropertyPageTest, APickReachesOnReceiveMessage) {
  Open();
  HWND list = GetDlgItem(m_page->Dialog(), kListId);
  ASSERT_EQ(QorPickListItem(list, 2, 0), S_OK);
  ASSERT_EQ(QorPickListItem(list, 0, 0), S_OK);
  ASSERT_EQ(m_page->picks.size(), 2u);
  // Each entry pairs the notification code with the selected index at that moment, so the order of
  // the two picks can be checked as well.
  EXPECT_EQ(m_page->picks[0], std::make_pair(static_cast<WORD>(CBN_SELCHANGE), 2));
  EXPECT_EQ(m_page->picks[1], std::make_pair(static_cast<WORD>(CBN_SELCHANGE), 0));
  // Other notifications from the list reach the page as they come.
  SendMessageW(m_page->Dialog(), WM_COMMAND, MAKEWPARAM(kListId, CBN_DROPDOWN), reinterpret_cast<LPARAM>(list));
  ASSERT_EQ(m_page->picks.size(), 3u);
  EXPECT_EQ(m_page->picks[2].first, CBN_DROPDOWN);
}

TEST_F(PropertyPageTest, DeactivateDestroysTheDialogAndActivateMakesAFreshOne) {
  Open();
  HWND first = m_page->Dialog();
  HWND firstList = GetDlgItem(first, kListId);
  // Moves the selection from 1 to 2, so that a dialog filled anew can be told from one that kept
  // its old state.
  QorPickListItem(firstList, 2, 0);
  m_page->calls.clear();

  ASSERT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_EQ(m_page->calls, (std::vector<std::string>{"deactivate", "destroy"}));
  EXPECT_EQ(m_page->countAtDeactivate, 3);  // the dialog still existed for OnDeactivate
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(m_page->Dialog(), nullptr);
  EXPECT_EQ(m_page->DialogFromInit(), nullptr);
  EXPECT_EQ(m_page->Deactivate(), E_UNEXPECTED);
  EXPECT_EQ(m_page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(m_page->Move(&m_rect), E_UNEXPECTED);
  // The old list is gone for good: a pick there reaches nobody.
  EXPECT_EQ(QorPickListItem(firstList, 0, QOR_PICK_UNREACHABLE), E_HANDLE);
  // The one entry is the pick made before Deactivate.
  EXPECT_EQ(m_page->picks.size(), 1u);

  ASSERT_EQ(m_page->Activate(m_parent, &m_rect, FALSE), S_OK);
  HWND second = m_page->Dialog();
  EXPECT_NE(second, first);
  QOR_WINDOW_STATE list;
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(second, kListId), &list));
  EXPECT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.curSel, 1);  // filled anew, not the old pick
  EXPECT_EQ(QorGetChildWindows(m_parent).size(), 1u);

  // Disconnected after deactivation, the page finds no dialog to touch.
  ASSERT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(m_page->SetPageSite(nullptr), S_OK);
}

TEST_F(PropertyPageTest, ActivateFailures) {
  EXPECT_EQ(m_page->Activate(m_parent, nullptr, FALSE), E_POINTER);

  // A row names one stage at which activation breaks: finding the template, creating its controls,
  // or the page's own activation code.
  struct Case {
    const char* name;
    int dialogId;
    HRESULT activate;  // OnActivate's answer
    HRESULT expected;
  };
  const Case cases[] = {
      {"missing template", kMissingDialogId, S_OK, HRESULT_FROM_WIN32(1814L)},
      {"control of no class", kBrokenDialogId, S_OK, E_OUTOFMEMORY},
      {"OnActivate fails", kDialogId, E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) {
    // The rows share the same assertions, so a failure message needs the row's name to say which
    // one broke.
    SCOPED_TRACE(c.name);
    // A new page for each row, so that nothing left by one failure can affect the next.
    CTestPage* page = new CTestPage(c.dialogId);
    page->AddRef();
    page->activateResult = c.activate;
    EXPECT_EQ(page->Activate(m_parent, &m_rect, FALSE), c.expected);
    // In the last row the dialog had been created before OnActivate failed, so here it must have
    // been destroyed again. The page then counts as inactive, and Deactivate is refused.
    EXPECT_EQ(page->Dialog(), nullptr);
    EXPECT_TRUE(QorGetChildWindows(m_parent).empty());
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
    page->Release();
  }
}

TEST_F(PropertyPageTest, ShowAndMove) {
  Open();
  HWND dlg = m_page->Dialog();
  EXPECT_EQ(m_page->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(m_page->Show(SW_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(dlg));
  // A show command the page does not support is refused and leaves the window as it was.
  EXPECT_EQ(m_page->Show(SW_MINIMIZE), E_INVALIDARG);
  EXPECT_TRUE(IsWindowVisible(dlg));

  RECT moved = {20, 30, 120, 80};
  EXPECT_EQ(m_page->Move(&moved), S_OK);
  RECT client;
  ASSERT_TRUE(GetClientRect(dlg, &client));
  // The rectangle holds edges, not a size: 120 - 20 gives a width of 100 and 80 - 30 a height of
  // 50.
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 50);
  EXPECT_EQ(m_page->Move(nullptr), E_POINTER);
}

TEST_F(PropertyPageTest, GetPageInfoGivesTitleAndSize) {
  // Counted beforehand, so that a temporary window made for measuring and not destroyed would show
  // in the later count.
  size_t topLevel = QorGetChildWindows(GetDesktopWindow()).size();
  PROPPAGEINFO info = {};
  ASSERT_EQ(m_page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_STREQ(info.pszTitle, L"Test Page");
  EXPECT_EQ(info.size.cx, kPageWidth);
  EXPECT_EQ(info.size.cy, kPageHeight);
  EXPECT_EQ(info.pszDocString, nullptr);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  EXPECT_EQ(info.dwHelpContext, 0u);
  CoTaskMemFree(info.pszTitle);
  // Measuring runs none of the page's code and leaves no window behind.
  EXPECT_TRUE(m_page->calls.empty());
  EXPECT_EQ(QorGetChildWindows(GetDesktopWindow()).size(), topLevel);

  // The size follows the display.
  QorSetDisplayDpi(120);
  ASSERT_EQ(m_page->GetPageInfo(&info), S_OK);
  // The character cell is now 7 by 16 pixels: 195 * 7 / 4 = 341.25 gives 341, and 138 * 16 / 8 is
  // exactly 276.
  EXPECT_EQ(info.size.cx, MulDiv(195, 7, 4));
  EXPECT_EQ(info.size.cy, MulDiv(138, 16, 8));
  CoTaskMemFree(info.pszTitle);
  QorSetDisplayDpi(0);

  EXPECT_EQ(m_page->GetPageInfo(nullptr), E_POINTER);

  CTestPage* untitled = new CTestPage(kDialogId, kMissingTitleId);
  untitled->AddRef();
  ASSERT_EQ(untitled->GetPageInfo(&info), S_OK);
  // A missing title does not fail the call. The page gets an empty string, which is still an
  // allocation the caller frees.
  EXPECT_STREQ(info.pszTitle, L"");
  CoTaskMemFree(info.pszTitle);
  untitled->Release();

  CTestPage* dialogless = new CTestPage(kMissingDialogId, kTitleId);
  dialogless->AddRef();
  // The pointer still held the title freed above. Clearing it lets the next check show that a
  // failing call hands out no title.
  info.pszTitle = nullptr;
  EXPECT_EQ(dialogless->GetPageInfo(&info), HRESULT_FROM_WIN32(1814L));
  EXPECT_EQ(info.pszTitle, nullptr);
  dialogless->Release();
}

TEST_F(PropertyPageTest, DirtyStateAndApply) {
  IUnknown* objects[] = {m_object.Unknown()};
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(m_page->Apply(), E_UNEXPECTED);  // nothing connected
  ASSERT_EQ(m_page->SetObjects(1, objects), S_OK);
  // Apply needs both a connected object and a site, and each absence is tested separately.
  EXPECT_EQ(m_page->Apply(), E_UNEXPECTED);  // no site to report to
  ASSERT_EQ(m_page->SetPageSite(&m_site), S_OK);
  m_page->calls.clear();

  // A clean page has nothing to store.
  EXPECT_EQ(m_page->Apply(), S_OK);
  EXPECT_TRUE(m_page->calls.empty());

  m_page->MakeDirty();
  // Marking the page dirty tells the site at once, exactly one time.
  EXPECT_EQ(m_site.changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  EXPECT_EQ(m_page->IsPageDirty(), S_OK);
  // A failed apply keeps the changes.
  m_page->applyResult = E_FAIL;
  EXPECT_EQ(m_page->Apply(), E_FAIL);
  EXPECT_EQ(m_page->IsPageDirty(), S_OK);
  m_page->applyResult = S_OK;
  EXPECT_EQ(m_page->Apply(), S_OK);
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  // One entry for the failed attempt and one for the successful one. The Apply on the clean page
  // added none.
  EXPECT_EQ(m_page->calls, (std::vector<std::string>{"apply", "apply"}));
  m_page->SetObjects(0, nullptr);
  m_page->SetPageSite(nullptr);
}

TEST_F(PropertyPageTest, ReleasingAnActivePageDestroysItsDialog) {
  Open();
  HWND dlg = m_page->Dialog();
  HWND list = GetDlgItem(dlg, kListId);
  m_page->SetObjects(0, nullptr);
  // Released without a Deactivate, so the page itself has to destroy the dialog and let go of the
  // site.
  m_page->Release();
  m_page = nullptr;
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(m_site.refs, 1);
  // Nothing reaches the freed page.
  EXPECT_EQ(QorPickListItem(list, 0, QOR_PICK_UNREACHABLE), E_HANDLE);
}

TEST(ModuleResourcesTest, DialogTemplatesById) {
  // Addresses are compared: the lookup returns the table's own template and not a copy.
  EXPECT_EQ(QorFindDialogTemplate(nullptr, MAKEINTRESOURCEW(kDialogId)), &kPageDialog);
  EXPECT_EQ(QorFindDialogTemplate(nullptr, MAKEINTRESOURCEW(kBrokenDialogId)), &kBrokenDialog);
  EXPECT_EQ(QorFindDialogTemplate(nullptr, MAKEINTRESOURCEW(kMissingDialogId)), nullptr);
  EXPECT_EQ(QorFindDialogTemplate(nullptr, L"NAMED"), nullptr);
}

TEST(ModuleResourcesTest, LoadStringCopiesCutsAndPoints) {
  wchar_t wide[16];
  EXPECT_EQ(LoadStringW(nullptr, kTitleId, wide, 16), 9);
  EXPECT_STREQ(wide, L"Test Page");
  // A buffer of 5 leaves room for 4 characters and the terminator. The result counts the
  // characters copied, without the terminator.
  EXPECT_EQ(LoadStringW(nullptr, kTitleId, wide, 5), 4);
  EXPECT_STREQ(wide, L"Test");
  // Overwrites the old text, so the empty string below must have been written by the failing call.
  wide[0] = L'x';
  EXPECT_EQ(LoadStringW(nullptr, kMissingTitleId, wide, 16), 0);
  EXPECT_STREQ(wide, L"");

  // A buffer size of 0 asks for the string itself.
  LPCWSTR direct = nullptr;
  // With a size of 0 the buffer argument is really the address of a pointer that receives the
  // text, hence the cast. The string belongs to the resource table and must not be written to or
  // freed.
  EXPECT_EQ(LoadStringW(nullptr, kTitleId, reinterpret_cast<LPWSTR>(&direct), 0), 9);
  EXPECT_EQ(direct, kStrings[0].text);

  char narrow[16];
  // The accented letter and the euro sign each become one byte in the Windows-1252 code page, E9
  // and 80, so six wide characters give six bytes.
  EXPECT_EQ(LoadStringA(nullptr, 9, narrow, 16), 6);
  EXPECT_STREQ(narrow, "Caf\xe9 \x80");
  EXPECT_EQ(LoadStringA(nullptr, 9, narrow, 3), 2);
  EXPECT_STREQ(narrow, "Ca");
  EXPECT_EQ(LoadStringA(nullptr, kMissingTitleId, narrow, 16), 0);
  EXPECT_STREQ(narrow, "");
}

}  // namespace
