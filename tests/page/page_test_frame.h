// What the page tests share: a property frame opened on the stand-in
// control the way a host shows a filter's properties, and readers of the
// page's lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_timeshift_control.h"
#include "page/timeshift_page_resources.h"
#include "page/timeshift_property_page.h"
#include "platform/base/com_ref.h"
#include "platform/system/headless_ui.h"
#include "platform/system/property_frame.h"

namespace page_test {

// One list as the user sees it.
struct ListView {
  std::vector<std::wstring> items;  // entries, in order
  int current = -1;                 // current entry; -1 for none
  bool enabled = false;             // the user can reach it
};

class PageFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { m_objectsBefore = CBaseObject::ObjectsActive(); }
  void TearDown() override {
    m_frame.Reset();
    // The page let go of the control and of itself.
    EXPECT_EQ(m_control.m_cRef.load(), 1);
    EXPECT_EQ(CBaseObject::ObjectsActive(), m_objectsBefore);
  }

  // The frame creates the page from this binary's class table entry.
  static HRESULT CreatePage(REFCLSID clsid, void*, IPropertyPage** ppPage) {
    if (clsid != CLSID_TimeshiftPropertyPage) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* page = CTimeshiftPropertyPage::CreateInstance(nullptr, &hr);
    if (page == nullptr) return hr;
    hr = page->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(ppPage));
    if (FAILED(hr)) delete page;
    return hr;
  }

  // Opens a frame on the control, which connects and activates the page.
  void Open() {
    ASSERT_EQ(QorCreatePropertyFrame(nullptr, L"Filter Properties", m_control.Unknown(), CreatePage, nullptr, m_frame.Receive()),
              S_OK);
    HRESULT connect = E_FAIL;
    m_frame->GetConnectResult(0, &connect);
    ASSERT_EQ(connect, S_OK);
    ASSERT_NE(Dialog(), nullptr);
  }

  HWND Dialog() const { return m_frame ? m_frame->GetPageWindow(0) : nullptr; }

  ListView List(int id) const {
    QOR_WINDOW_STATE state;
    ListView view;
    if (!QorGetWindowState(GetDlgItem(Dialog(), id), &state)) return view;
    view.items = state.items;
    view.current = state.curSel;
    view.enabled = state.visible && state.enabled;
    return view;
  }

  // The page itself.
  CComRef<IPropertyPage> Page() const {
    CComRef<IPropertyPage> page;
    m_frame->GetPage(0, page.Receive());
    return page;
  }

  CFakeTimeshiftControl m_control;
  CComRef<IHeadlessPropertyFrame> m_frame;  // the frame showing the page
  LONG m_objectsBefore = 0;
};

inline ControlCall Set(LONG kind, LONG id) { return {ControlCall::kSetSubstream, kind, id}; }
inline ControlCall Add(LONG kind) { return {ControlCall::kAddStream, kind, 0}; }

}  // namespace page_test
