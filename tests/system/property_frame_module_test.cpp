// A host showing a module's property page: the object and its page are
// created from a loaded in-process server, the page finds its dialog and
// title in that module's resources, and a pick in the shared window model
// reaches the page's code inside the module.
#include <gtest/gtest.h>

#include <string>

#include "modules/page_module_interface.h"
#include "platform/system/headless_ui.h"
#include "platform/system/property_frame.h"
#include "platform/system/system_registry.h"
#include "tests/support/module_fixture.h"

namespace {

// The page module registered as the server of its two classes; COM loads
// it on demand and unloads it once nothing of it lives.
class PropertyFrameModuleTest : public qor_test::CModuleFixture {
 protected:
  PropertyFrameModuleTest()
      : CModuleFixture({QOR_PAGE_MODULE_PATH, {CLSID_QorPageOwner, CLSID_QorPickPage}, {}, false, true}) {}
  void SetUp() override {
    CModuleFixture::SetUp();
    if (HasFatalFailure()) return;
    const std::string path = ModulePath();
    ASSERT_EQ(QorRegisterInprocServer(CLSID_QorPageOwner, L"Qor Page Owner", path.c_str(), "Both"), S_OK);
    ASSERT_EQ(QorRegisterInprocServer(CLSID_QorPickPage, QOR_PICK_PAGE_TITLE, path.c_str(), "Both"), S_OK);
  }
};

TEST_F(PropertyFrameModuleTest, HostShowsAndDrivesTheModulesPage) {
  IUnknown* owner = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QorPageOwner, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&owner)),
            S_OK);
  IHeadlessPropertyFrame* frame = nullptr;
  ASSERT_EQ(QorCreatePropertyFrame(nullptr, L"Owner Properties", owner, nullptr, nullptr, &frame), S_OK);
  ASSERT_EQ(frame->GetPageCount(), 1u);
  HRESULT connect = E_FAIL;
  frame->GetConnectResult(0, &connect);
  EXPECT_EQ(connect, S_OK);
  LPCWSTR title = nullptr;
  frame->GetPageTitle(0, &title);
  EXPECT_STREQ(title, QOR_PICK_PAGE_TITLE);

  HWND dlg = frame->GetPageWindow(0);
  ASSERT_NE(dlg, nullptr);
  QOR_WINDOW_STATE list, status;
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(dlg, QOR_PICK_PAGE_LIST), &list));
  EXPECT_EQ(list.items, (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));  // inserted, not sorted
  EXPECT_EQ(list.curSel, -1);
  EXPECT_TRUE(list.visible);

  ASSERT_EQ(frame->PickListItem(QOR_PICK_PAGE_LIST, 2), S_OK);
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(dlg, QOR_PICK_PAGE_STATUS), &status));
  EXPECT_EQ(status.text, L"picked 2");
  ASSERT_EQ(frame->PickListItem(QOR_PICK_PAGE_LIST, 0), S_OK);
  ASSERT_TRUE(QorGetWindowState(GetDlgItem(dlg, QOR_PICK_PAGE_STATUS), &status));
  EXPECT_EQ(status.text, L"picked 0");

  // While the page or the object lives, the module stays.
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_TRUE(Mapped());
  frame->Release();
  EXPECT_FALSE(IsWindow(dlg));
  owner->Release();
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(Mapped());
}

TEST_F(PropertyFrameModuleTest, ThePageRefusesAnotherObject) {
  // An object that names the module's page but is not the page's owner.
  struct Stranger : public ISpecifyPropertyPages {
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IUnknown || riid == IID_ISpecifyPropertyPages) {
        *ppv = this;
        ++refs;
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP GetPages(CAUUID* pPages) override {
      pPages->cElems = 1;
      pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
      pPages->pElems[0] = CLSID_QorPickPage;
      return S_OK;
    }
  } stranger;

  IHeadlessPropertyFrame* frame = nullptr;
  ASSERT_EQ(QorCreatePropertyFrame(nullptr, nullptr, &stranger, nullptr, nullptr, &frame), S_OK);
  HRESULT connect = S_OK;
  frame->GetConnectResult(0, &connect);
  EXPECT_EQ(connect, E_NOINTERFACE);
  frame->Release();
  EXPECT_EQ(stranger.refs, 1);
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(Mapped());
}

}  // namespace
