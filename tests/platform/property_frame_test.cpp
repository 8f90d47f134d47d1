// The headless property frame over pages built on CBasePropertyPage: pages
// named by the object, connected, activated, picked in, applied, closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "page_test_support.h"
#include "platform/system/headless_ui.h"
#include "platform/system/property_frame.h"
#include "system_services.h"

using namespace page_test;

namespace {

// Create compares only against CLSID_RefusedTestPage; other class ids yield the same kind of page,
// so the first two merely tell two pages of one frame apart.
QOR_DEFINE_GUID(CLSID_FirstTestPage, 0x6a1f0c52, 0x3e0b, 0x4c1d, 0x9a, 0x61, 0x10, 0x2f, 0x4e, 0x88, 0x01, 0x01);
QOR_DEFINE_GUID(CLSID_SecondTestPage, 0x6a1f0c52, 0x3e0b, 0x4c1d, 0x9a, 0x61, 0x10, 0x2f, 0x4e, 0x88, 0x01, 0x02);
QOR_DEFINE_GUID(CLSID_RefusedTestPage, 0x6a1f0c52, 0x3e0b, 0x4c1d, 0x9a, 0x61, 0x10, 0x2f, 0x4e, 0x88, 0x01, 0x03);
QOR_DEFINE_GUID(CLSID_UnregisteredPage, 0x6a1f0c52, 0x3e0b, 0x4c1d, 0x9a, 0x61, 0x10, 0x2f, 0x4e, 0x88, 0x01, 0x04);

// Creates test pages and keeps a reference on each, so a test can look at
// a page after the frame let go of it.
struct PageMaker {
  // In creation order, so made[0] is the page for the first class id the object names. One
  // reference is held on each.
  std::vector<CTestPage*> made;
  HRESULT refuseConnect = S_OK;  // what the pages' OnConnect answer

  ~PageMaker() {
    for (CTestPage* page : made) page->Release();
  }

  // The page leaves with two references: one kept here and released by the destructor, and one
  // from QueryInterface that belongs to the caller.
  static HRESULT Create(REFCLSID clsid, void* context, IPropertyPage** ppPage) {
    PageMaker* self = static_cast<PageMaker*>(context);
    // Refusing before anything is constructed leaves no entry in made, so a test can count just
    // the pages that came into being.
    if (clsid == CLSID_RefusedTestPage) return E_OUTOFMEMORY;
    CTestPage* page = new CTestPage();
    // Set before the page is handed out, since the frame connects it while it is being opened. A
    // test must therefore change refuseConnect before it calls OpenFrame.
    page->connectResult = self->refuseConnect;
    page->AddRef();  // the maker's
    self->made.push_back(page);
    return page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(ppPage));
  }
};

class PropertyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Baselines rather than zero, so objects or top-level windows that exist before the test do
    // not count against it.
    m_objectsBefore = CBaseObject::ObjectsActive();
    m_topLevelBefore = QorGetChildWindows(GetDesktopWindow()).size();
  }
  // Both holders of pages, the frame and the maker, must let go before the counts are compared; a
  // page still referenced by either would show up as a leaked object.
  void TearDown() override {
    if (m_frame) m_frame->Release();
    m_maker.reset();
    EXPECT_EQ(CBaseObject::ObjectsActive(), m_objectsBefore);
    EXPECT_EQ(QorGetChildWindows(GetDesktopWindow()).size(), m_topLevelBefore);
    // m_object starts at one reference and its Release never deletes it, so any other value means
    // an AddRef without its Release, or the reverse.
    EXPECT_EQ(m_object.refs, 1);
  }

  // An empty list makes m_object deny ISpecifyPropertyPages altogether, instead of naming zero
  // pages.
  HRESULT OpenFrame(std::vector<CLSID> pages) {
    m_object.pages = std::move(pages);
    return QorCreatePropertyFrame(nullptr, L"Test Properties", m_object.Unknown(), &PageMaker::Create,
                                  m_maker.get(), &m_frame);
  }

  LONG m_objectsBefore = 0;
  size_t m_topLevelBefore = 0;
  CTestObject m_object;
  // Held by pointer so that TearDown can destroy it before counting objects; a plain member would
  // keep its pages until the fixture itself is destroyed.
  std::unique_ptr<PageMaker> m_maker = std::make_unique<PageMaker>();
  IHeadlessPropertyFrame* m_frame = nullptr;
};

TEST_F(PropertyFrameTest, ShowsTheObjectsPageConnectedAndActive) {
  ASSERT_EQ(OpenFrame({CLSID_FirstTestPage}), S_OK);
  ASSERT_EQ(m_frame->GetPageCount(), 1u);
  ASSERT_EQ(m_maker->made.size(), 1u);
  CTestPage* page = m_maker->made[0];
  // The object arrives before the dialog exists, and OnActivate runs after WM_INITDIALOG, so it
  // can fill the list control.
  EXPECT_EQ(page->calls, (std::vector<std::string>{"connect", "initdialog", "activate"}));
  EXPECT_EQ(page->Object(), m_object.Unknown());
  EXPECT_NE(page->Site(), nullptr);

  CLSID clsid;
  ASSERT_EQ(m_frame->GetPageClsid(0, &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_FirstTestPage);
  LPCWSTR title = nullptr;
  ASSERT_EQ(m_frame->GetPageTitle(0, &title), S_OK);
  EXPECT_STREQ(title, L"Test Page");
  SIZE size;
  ASSERT_EQ(m_frame->GetPageSize(0, &size), S_OK);
  // Starts as a failure so that S_OK below can only come from the call.
  HRESULT connect = E_FAIL;
  ASSERT_EQ(m_frame->GetConnectResult(0, &connect), S_OK);
  EXPECT_EQ(connect, S_OK);

  // The page's dialog sits in the frame window, as large as the page, shown.
  HWND frame = m_frame->GetFrameWindow();
  HWND dlg = m_frame->GetPageWindow(0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg, page->Dialog());
  EXPECT_EQ(GetParent(dlg), frame);
  EXPECT_TRUE(IsWindowVisible(dlg));
  wchar_t caption[32];
  GetWindowTextW(frame, caption, 32);
  EXPECT_STREQ(caption, L"Test Properties");
  RECT client;
  GetClientRect(dlg, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, size.cx);
  EXPECT_EQ(client.bottom, size.cy);
  QOR_WINDOW_STATE apply;
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(frame, QOR_FRAME_ID_APPLY), &apply));
  EXPECT_EQ(apply.kind, QOR_CONTROL_PUSHBUTTON);
  EXPECT_FALSE(apply.enabled);  // nothing to apply yet

  IPropertyPage* asked = nullptr;
  ASSERT_EQ(m_frame->GetPage(0, &asked), S_OK);
  EXPECT_EQ(asked, static_cast<IPropertyPage*>(page));
  // GetPage hands out a reference of its own; keeping it would leave the page alive at the count
  // in TearDown.
  asked->Release();
  EXPECT_EQ(m_frame->GetPage(1, &asked), E_INVALIDARG);
}

TEST_F(PropertyFrameTest, PicksReachTheCurrentPage) {
  ASSERT_EQ(OpenFrame({CLSID_FirstTestPage}), S_OK);
  CTestPage* page = m_maker->made[0];
  // Activation filled the list with three entries and selected index 1. Picking 2 must change the
  // selection before the page is notified, because the page reads the index back from the control
  // when WM_COMMAND arrives.
  EXPECT_EQ(m_frame->PickListItem(kListId, 2), S_OK);
  ASSERT_EQ(page->picks.size(), 1u);
  EXPECT_EQ(page->picks[0], std::make_pair(static_cast<WORD>(CBN_SELCHANGE), 2));
  EXPECT_EQ(m_frame->PickListItem(kListId + 5, 0), E_INVALIDARG);
  // Valid indexes are 0 to 2, so 3 is the first one past the end. Neither failed pick may reach
  // the page, hence the count stays at one.
  EXPECT_EQ(m_frame->PickListItem(kListId, 3), E_INVALIDARG);
  EXPECT_EQ(page->picks.size(), 1u);
}

TEST_F(PropertyFrameTest, ApplyStoresDirtyPages) {
  ASSERT_EQ(OpenFrame({CLSID_FirstTestPage}), S_OK);
  CTestPage* page = m_maker->made[0];
  HWND applyButton = GetDlgItem(m_frame->GetFrameWindow(), QOR_FRAME_ID_APPLY);
  // With no dirty page, Apply succeeds without calling OnApplyChanges.
  EXPECT_EQ(m_frame->Apply(), S_OK);
  EXPECT_EQ(std::count(page->calls.begin(), page->calls.end(), "apply"), 0);

  page->MakeDirty();
  DWORD flags = 0;
  ULONG calls = 0;
  ASSERT_EQ(m_frame->GetStatusChanges(&flags, &calls), S_OK);
  EXPECT_EQ(flags, static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
  EXPECT_EQ(calls, 1u);
  EXPECT_TRUE(IsWindowEnabled(applyButton));
  EXPECT_EQ(m_frame->Apply(), S_OK);
  EXPECT_EQ(std::count(page->calls.begin(), page->calls.end(), "apply"), 1);
  // S_FALSE is the answer for a clean page, not an error.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_FALSE(IsWindowEnabled(applyButton));
}

TEST_F(PropertyFrameTest, CloseDeactivatesDisconnectsAndReleases) {
  ASSERT_EQ(OpenFrame({CLSID_FirstTestPage}), S_OK);
  CTestPage* page = m_maker->made[0];
  HWND dlg = m_frame->GetPageWindow(0);
  HWND frame = m_frame->GetFrameWindow();
  // Drops the calls made while opening, so the log below holds just what Close causes.
  page->calls.clear();
  EXPECT_EQ(m_object.refs, 2);  // the page holds the object

  ASSERT_EQ(m_frame->Close(), S_OK);
  // OnDeactivate comes first because it still reads the list control, which is gone once the
  // dialog is destroyed. The object is released last.
  EXPECT_EQ(page->calls, (std::vector<std::string>{"deactivate", "destroy", "disconnect"}));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(page->Site(), nullptr);
  EXPECT_EQ(page->Object(), nullptr);
  EXPECT_EQ(m_object.refs, 1);
  EXPECT_EQ(m_frame->GetPageWindow(0), nullptr);
  EXPECT_EQ(m_frame->PickListItem(kListId, 0), E_UNEXPECTED);
  EXPECT_EQ(m_frame->Close(), S_FALSE);
  // A page that outlives the frame has no site left to report to.
  page->MakeDirty();
  DWORD flags = 0;
  ULONG calls = 0;
  // MakeDirty skips the report when the site pointer is null, so the count stays at zero. The page
  // itself is still valid through the maker's reference.
  ASSERT_EQ(m_frame->GetStatusChanges(&flags, &calls), S_OK);
  EXPECT_EQ(calls, 0u);
}

TEST_F(PropertyFrameTest, SeveralPagesActivateWhenFirstSelected) {
  ASSERT_EQ(OpenFrame({CLSID_FirstTestPage, CLSID_SecondTestPage}), S_OK);
  ASSERT_EQ(m_frame->GetPageCount(), 2u);
  CTestPage* first = m_maker->made[0];
  CTestPage* second = m_maker->made[1];
  EXPECT_EQ(second->calls, std::vector<std::string>{"connect"});
  // The second page is connected up front, but its dialog is not created until it is selected.
  EXPECT_EQ(m_frame->GetPageWindow(1), nullptr);

  ASSERT_EQ(m_frame->SelectPage(1), S_OK);
  EXPECT_EQ(m_frame->GetCurrentPage(), 1u);
  EXPECT_FALSE(IsWindowVisible(m_frame->GetPageWindow(0)));
  EXPECT_TRUE(IsWindowVisible(m_frame->GetPageWindow(1)));
  // Both dialogs contain a control with this id, so the pick has to go by the current page and not
  // by the id alone.
  EXPECT_EQ(m_frame->PickListItem(kListId, 0), S_OK);
  EXPECT_EQ(second->picks.size(), 1u);
  EXPECT_TRUE(first->picks.empty());

  ASSERT_EQ(m_frame->SelectPage(0), S_OK);
  EXPECT_TRUE(IsWindowVisible(m_frame->GetPageWindow(0)));
  // Coming back shows the existing dialog again; the page is not activated a second time.
  EXPECT_EQ(std::count(first->calls.begin(), first->calls.end(), "activate"), 1);
  EXPECT_EQ(m_frame->SelectPage(2), E_INVALIDARG);
}

TEST_F(PropertyFrameTest, APageThatRefusesTheObjectIsStillShown) {
  m_maker->refuseConnect = E_NOINTERFACE;
  ASSERT_EQ(OpenFrame({CLSID_FirstTestPage}), S_OK);
  HRESULT connect = S_OK;
  ASSERT_EQ(m_frame->GetConnectResult(0, &connect), S_OK);
  EXPECT_EQ(connect, E_NOINTERFACE);
  EXPECT_NE(m_frame->GetPageWindow(0), nullptr);
  // OnConnect returns its failure before taking a reference, so only the object's initial one
  // remains.
  EXPECT_EQ(m_object.refs, 1);
}

TEST_F(PropertyFrameTest, Failures) {
  // An object that names no pages.
  CTestObject plain;
  EXPECT_EQ(QorCreatePropertyFrame(nullptr, nullptr, plain.Unknown(), &PageMaker::Create, m_maker.get(), &m_frame),
            E_NOINTERFACE);
  EXPECT_EQ(m_frame, nullptr);
  EXPECT_EQ(QorCreatePropertyFrame(nullptr, nullptr, nullptr, &PageMaker::Create, m_maker.get(), &m_frame),
            E_POINTER);

  // A page that cannot be made fails the frame; the pages made before it
  // are let go of.
  EXPECT_EQ(OpenFrame({CLSID_FirstTestPage, CLSID_RefusedTestPage}), E_OUTOFMEMORY);
  EXPECT_EQ(m_frame, nullptr);
  // The two calls above failed before creating a page, and the refused one was never recorded,
  // which leaves the first page. The maker's reference keeps it readable after the frame failed.
  ASSERT_EQ(m_maker->made.size(), 1u);
  EXPECT_EQ(m_maker->made[0]->Dialog(), nullptr);

  // Without a creation function, pages come from the class registry.
  m_object.pages = {CLSID_UnregisteredPage};
  EXPECT_EQ(QorCreatePropertyFrame(nullptr, nullptr, m_object.Unknown(), nullptr, nullptr, &m_frame),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(m_frame, nullptr);
}

}  // namespace
