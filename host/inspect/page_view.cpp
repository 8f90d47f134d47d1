/*
 * Shows a filter's property page in a frame and lets the host read and operate it as a user would.
 * Open creates the frame, which gets its pages through the CreatePage callback, and checks that
 * the first page connected. DescribeControls and Lists then take a fresh snapshot of the dialog on
 * each call, so they follow changes a pick causes. Pick finds a list by the label Lists gave it
 * and acts through the frame. Page index 0 is used throughout.
 */
#include "host/inspect/page_view.h"

#include <climits>
#include <cstdlib>

#include "host/common/host_errors.h"

namespace {

const char* KindName(QOR_CONTROL_KIND kind) {
  switch (kind) {
    case QOR_CONTROL_DIALOG: return "dialog";
    case QOR_CONTROL_STATIC: return "text";
    case QOR_CONTROL_GROUPBOX: return "group";
    case QOR_CONTROL_PUSHBUTTON: return "button";
    case QOR_CONTROL_CHECKBOX: return "check box";
    case QOR_CONTROL_RADIOBUTTON: return "radio button";
    case QOR_CONTROL_BUTTON: return "button";
    case QOR_CONTROL_COMBOBOX: return "list";
    case QOR_CONTROL_EDIT: return "edit";
    case QOR_CONTROL_LISTBOX: return "list box";
    case QOR_CONTROL_SCROLLBAR: return "scroll bar";
    // QOR_CONTROL_OTHER and any value not listed share the generic name below.
    case QOR_CONTROL_OTHER: break;
  }
  return "control";
}

// A text on one line: line breaks shown as " / ".
std::string OneLine(const std::wstring& text) {
  std::string line;
  for (wchar_t c : text) {
    // Dropping the carriage return makes a CR LF pair count as one break: "A\r\nB" becomes "A /
    // B".
    if (c == L'\r') continue;
    if (c == L'\n') {
      line += " / ";
      continue;
    }
    // Characters outside ASCII become '?', so two texts that differ only in those come out equal.
    line += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return line;
}

std::string States(const QOR_WINDOW_STATE& s) {
  std::string states;
  if (!s.visible) states += " (hidden)";
  if (!s.enabled) states += " (disabled)";
  return states;
}

// The label of a list: the text control to its left whose top is nearest
// to the list's top, as a reader pairs them on screen.
std::string LabelOf(const QOR_WINDOW_STATE& list, const std::vector<QOR_WINDOW_STATE>& controls) {
  std::string label;
  long best = LONG_MAX;
  for (const QOR_WINDOW_STATE& c : controls) {
    // Only text that ends at or before the list's left edge can be its label. For a list with top
    // 40 and such texts at 42 and 60, the distances are 2 and 20, so the first is taken.
    if (c.kind != QOR_CONTROL_STATIC || c.rect.right > list.rect.left) continue;
    const long distance = std::labs(static_cast<long>(c.rect.top) - static_cast<long>(list.rect.top));
    // Strictly less, so on a tie the earlier control keeps the label. With no candidate the label
    // stays empty.
    if (distance < best) {
      best = distance;
      label = OneLine(c.text);
    }
  }
  return label;
}

}  // namespace

CPageView::~CPageView() { Close(); }

// pContext is the module pointer that Open handed to the frame. Open casts its const away to fit
// the callback's void*, and it is restored here. Pages therefore come from the loaded module
// itself.
HRESULT CPageView::CreatePage(REFCLSID clsid, void* pContext, IPropertyPage** ppPage) {
  const CTimeshiftModule* pModule = static_cast<const CTimeshiftModule*>(pContext);
  return pModule->CreateInstance(clsid, IID_IPropertyPage, reinterpret_cast<void**>(ppPage));
}

bool CPageView::Open(IUnknown* pObject, std::string* pError) {
  HRESULT hr = QorCreatePropertyFrame(nullptr, L"Qor MPEG TimeShift", pObject, &CPageView::CreatePage,
                                      const_cast<CTimeshiftModule*>(&m_module), m_frame.Receive());
  if (FAILED(hr)) {
    *pError = "cannot show the filter's property page: " + HresultWords(hr);
    return false;
  }
  // Starts as a failure, so a page whose result is never filled in does not count as connected.
  HRESULT hrConnect = E_FAIL;
  m_frame->GetConnectResult(0, &hrConnect);
  if (m_frame->GetPageCount() == 0 || FAILED(hrConnect) || PageWindow() == nullptr) {
    *pError = "the property page did not connect to the filter: " + HresultWords(hrConnect);
    // The frame stays in m_frame after this failure, until Close or the destructor lets it go.
    return false;
  }
  return true;
}

HWND CPageView::PageWindow() const { return m_frame ? m_frame->GetPageWindow(0) : nullptr; }

std::string CPageView::Title() const {
  LPCWSTR title = nullptr;
  if (!m_frame || FAILED(m_frame->GetPageTitle(0, &title)) || title == nullptr) return "";
  return OneLine(title);
}

std::vector<std::string> CPageView::DescribeControls() const {
  std::vector<std::string> lines;
  const std::vector<QOR_WINDOW_STATE> controls = QorDescribeDialog(PageWindow());
  for (const QOR_WINDOW_STATE& c : controls) {
    std::string line = KindName(c.kind);
    // 0xFFFF is the 16-bit form of -1, the id dialogs give to controls that need none, so it is
    // not printed.
    if (c.id > 0 && c.id != 0xFFFF) line += " " + std::to_string(c.id);
    if (c.kind == QOR_CONTROL_COMBOBOX) {
      // A list is shown under its neighbour's text, the same label that Pick expects.
      line += " \"" + LabelOf(c, controls) + "\"" + States(c);
      lines.push_back(line);
      if (c.items.empty()) lines.push_back("      (no entries)");
      for (size_t i = 0; i < c.items.size(); ++i) {
        // Both prefixes are six characters wide, which keeps the entries aligned. A curSel that
        // matches no index marks none.
        lines.push_back(std::string(static_cast<int>(i) == c.curSel ? "    * " : "      ") + OneLine(c.items[i]));
      }
      continue;
    }
    line += " \"" + OneLine(c.text) + "\"" + States(c);
    lines.push_back(line);
  }
  return lines;
}

std::vector<PageList> CPageView::Lists() const {
  std::vector<PageList> lists;
  const std::vector<QOR_WINDOW_STATE> controls = QorDescribeDialog(PageWindow());
  for (const QOR_WINDOW_STATE& c : controls) {
    if (c.kind != QOR_CONTROL_COMBOBOX) continue;
    PageList list;
    list.label = LabelOf(c, controls);
    list.id = c.id;
    for (const std::wstring& item : c.items) list.items.push_back(OneLine(item));
    list.current = c.curSel;
    list.enabled = c.enabled;
    list.shown = c.visible;
    lists.push_back(list);
  }
  return lists;
}

bool CPageView::Pick(const std::string& label, int index, std::string* pError) {
  for (const PageList& list : Lists()) {
    // The match is exact and the first list with the label decides: if it refuses the pick, no
    // later one is tried.
    if (list.label != label) continue;
    if (!list.shown || !list.enabled) {
      *pError = "the " + label + " list is " + (list.shown ? "disabled" : "hidden") + ": it cannot be picked from";
      return false;
    }
    // The index counts from 0, so a list of three entries accepts 0 to 2. An empty list accepts
    // none.
    if (index < 0 || index >= static_cast<int>(list.items.size())) {
      *pError = "the " + label + " list has " + std::to_string(list.items.size()) + " entr" +
                (list.items.size() == 1 ? "y" : "ies") + ", no entry " + std::to_string(index);
      return false;
    }
    const HRESULT hr = m_frame->PickListItem(list.id, index);
    if (FAILED(hr)) {
      *pError = "picking entry " + std::to_string(index) + " of the " + label + " list failed: " + HresultWords(hr);
      return false;
    }
    return true;
  }
  *pError = "the page has no " + label + " list";
  return false;
}

void CPageView::Close() {
  // The frame is closed before its reference is dropped. Since the reference is then empty, a
  // second call, such as the destructor's, does nothing.
  if (m_frame) m_frame->Close();
  m_frame.Reset();
}

std::vector<std::string> CPageView::ListLines(const std::vector<PageList>& lists) {
  std::vector<std::string> lines;
  for (const PageList& list : lists) {
    std::string line = list.label + ":";
    if (list.items.empty()) line += " (no entries)";
    for (size_t i = 0; i < list.items.size(); ++i) {
      // With entries "a" and "b" and current 1, a list labelled "Audio" reads "Audio: a, *b".
      line += std::string(i == 0 ? " " : ", ") + (static_cast<int>(i) == list.current ? "*" : "") + list.items[i];
    }
    if (!list.enabled) line += " (disabled)";
    lines.push_back(line);
  }
  return lines;
}

void CPageView::WriteListsJson(CJsonWriter& json, const std::vector<PageList>& lists) {
  json.BeginArray();
  for (const PageList& list : lists) {
    json.BeginObject();
    json.Key("label").String(list.label);
    json.Key("id").Int(list.id);
    json.Key("items").BeginArray();
    for (const std::string& item : list.items) json.String(item);
    json.EndArray();
    // An index into the items array above, counted from 0 as Pick counts.
    json.Key("current").Int(list.current);
    json.Key("enabled").Bool(list.enabled);
    json.EndObject();
  }
  json.EndArray();
}
