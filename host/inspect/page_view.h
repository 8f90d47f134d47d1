// CPageView: the filter's property page as a host without a window system
// shows it: the headless property frame asks the filter for its pages,
// creates the page through the loaded module's class factory, and the host
// reads the page's dialog and picks list entries as a user would.
#pragma once

#include <string>
#include <vector>

#include "host/common/json_writer.h"
#include "host/graph/timeshift_module.h"
#include "platform/base/com_ref.h"
#include "platform/system/headless_ui.h"
#include "platform/system/property_frame.h"

// One drop-down list of the page, with the label beside it.
struct PageList {
  std::string label;               // the text of the label to its left: AC3, LPCM, Subtitle
  int id = 0;                      // control id
  std::vector<std::string> items;  // entries, in order
  int current = -1;                // the current entry, -1 for none
  bool enabled = false;            // enabled
  bool shown = false;              // visible
};

class CPageView {
 public:
  // The module must outlive the view.
  explicit CPageView(const CTimeshiftModule& module) : m_module(module) {}
  ~CPageView();
  CPageView(const CPageView&) = delete;
  CPageView& operator=(const CPageView&) = delete;

  // Shows the object's first property page; false with a reason.
  bool Open(IUnknown* pObject, std::string* pError);
  // The page's title as the frame shows it.
  std::string Title() const;
  // Every control of the page's dialog, in tab order, as text lines.
  std::vector<std::string> DescribeControls() const;
  // The page's drop-down lists, in tab order.
  std::vector<PageList> Lists() const;
  // Picks entry `index` of the list labelled `label`, as a user would: only
  // a list that is shown and enabled, and only an entry it has.
  bool Pick(const std::string& label, int index, std::string* pError);
  void Close();

  // The lists as text lines ("AC3: a, *b, c" with the current one starred).
  static std::vector<std::string> ListLines(const std::vector<PageList>& lists);
  static void WriteListsJson(CJsonWriter& json, const std::vector<PageList>& lists);

 private:
  // Creates a page of the module's (the frame's creation callback).
  static HRESULT CreatePage(REFCLSID clsid, void* pContext, IPropertyPage** ppPage);
  HWND PageWindow() const;

  const CTimeshiftModule& m_module;          // makes the page; borrowed
  CComRef<IHeadlessPropertyFrame> m_frame;   // the frame showing the page
};
