// The page's dialog as a host shows it: every control of the template with
// its id, kind, text, place and styles, all of them shown and enabled once
// the lists have entries; the title and the size the frame is told.
#include "ifo/stream_kind.h"
#include "page_test_frame.h"
#include "platform/base/dll_entry.h"

using namespace page_test;

namespace {

// One control as the template describes it, in dialog units.
struct ControlCase {
  INT id;
  QOR_CONTROL_KIND kind;
  const wchar_t* text;
  RECT units;  // left, top, width, height
  DWORD style;
};

constexpr DWORD kListStyle = CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kLabelStyle = SS_CENTER | WS_GROUP;
constexpr DWORD kTextStyle = SS_LEFT | WS_GROUP;

// Tab order.
const ControlCase kControls[] = {
    {IDC_AC3_LIST, QOR_CONTROL_COMBOBOX, L"", {62, 78, 112, 83}, kListStyle},
    {-1, QOR_CONTROL_STATIC, L"AC3", {26, 79, 26, 10}, kLabelStyle},
    {IDC_LPCM_LIST, QOR_CONTROL_COMBOBOX, L"", {62, 96, 112, 70}, kListStyle},
    {-1, QOR_CONTROL_STATIC, L"LPCM", {26, 99, 26, 10}, kLabelStyle},
    {IDC_SUBTITLE_LIST, QOR_CONTROL_COMBOBOX, L"", {62, 59, 112, 91}, kListStyle},
    {-1, QOR_CONTROL_STATIC, L"Subtitle", {26, 62, 26, 10}, kLabelStyle},
    {-1, QOR_CONTROL_STATIC, L"Qor MPEG TimeShift", {99, 7, 96, 20}, kTextStyle},
    {-1, QOR_CONTROL_GROUPBOX, L"StreamInfo", {7, 49, 175, 68}, BS_GROUPBOX},
    {-1, QOR_CONTROL_STATIC, L"Qor MPEG TimeShift Filter", {7, 3, 87, 16}, kTextStyle},
};

// A control's place in pixels: its corner and its size each converted, as
// a window system lays a template out.
RECT Pixels(HWND dialog, const RECT& units) {
  RECT corner = {units.left, units.top, 0, 0};
  RECT size = {units.right, units.bottom, 0, 0};
  MapDialogRect(dialog, &corner);
  MapDialogRect(dialog, &size);
  return {corner.left, corner.top, corner.left + size.left, corner.top + size.top};
}

using PageDialogTest = PageFrameTest;

TEST_F(PageDialogTest, EveryControlOfTheTemplateIsShownAndEnabled) {
  m_control.AddAudio(KIND_AC3, 0x80, "AC3[0x80] - English");
  m_control.AddAudio(KIND_LPCM, 0xA0, "LPCM[0xa0] - English");
  m_control.AddSubpicture(0x20, "English[0x20]");
  Open();
  std::vector<QOR_WINDOW_STATE> controls = QorDescribeDialog(Dialog());
  ASSERT_EQ(controls.size(), std::size(kControls));
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlCase& expected = kControls[i];
    const QOR_WINDOW_STATE& actual = controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i << " \"" << std::string(actual.text.begin(), actual.text.end()) << "\"");
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.kind, expected.kind);
    if (expected.kind != QOR_CONTROL_COMBOBOX) {
      EXPECT_EQ(actual.text, expected.text);
    }
    RECT rc = Pixels(Dialog(), expected.units);
    EXPECT_EQ(actual.rect.left, rc.left);
    EXPECT_EQ(actual.rect.top, rc.top);
    EXPECT_EQ(actual.rect.right, rc.right);
    EXPECT_EQ(actual.rect.bottom, rc.bottom);
    EXPECT_EQ(actual.style & expected.style, expected.style);
    EXPECT_TRUE(actual.visible);
    EXPECT_TRUE(actual.enabled);
  }
}

TEST_F(PageDialogTest, TheFrameShowsTheTitleAndTheTemplatesSize) {
  Open();
  LPCWSTR title = nullptr;
  ASSERT_EQ(m_frame->GetPageTitle(0, &title), S_OK);
  EXPECT_STREQ(title, L"TimeShift Property");
  SIZE size = {0, 0};
  ASSERT_EQ(m_frame->GetPageSize(0, &size), S_OK);
  RECT rc = Pixels(Dialog(), {0, 0, 195, 138});
  EXPECT_EQ(size.cx, rc.right);
  EXPECT_EQ(size.cy, rc.bottom);
  // The dialog came from this module's resources, through its handle.
  EXPECT_EQ(GetWindowLongPtrW(Dialog(), GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(g_hInst));
  EXPECT_NE(g_hInst, nullptr);
}

TEST(PageResourcesTest, TheTemplateAsData) {
  ASSERT_EQ(kTimeshiftPageDialogCount, 1u);
  EXPECT_EQ(kTimeshiftPageDialogs[0].id, IDD_TIMESHIFT_PAGE);
  EXPECT_EQ(IDD_TIMESHIFT_PAGE, 101);
  const DLGTEMPLATEDESC& dialog = *kTimeshiftPageDialogs[0].pTemplate;
  EXPECT_EQ(dialog.style, static_cast<DWORD>(WS_CHILD | DS_SETFONT));
  EXPECT_EQ(dialog.exStyle, static_cast<DWORD>(WS_EX_TRANSPARENT));
  EXPECT_EQ(dialog.cx, 195);
  EXPECT_EQ(dialog.cy, 138);
  EXPECT_EQ(dialog.pointsize, 10);
  EXPECT_STREQ(dialog.typeface, L"MS Sans Serif");
  ASSERT_EQ(dialog.cDlgItems, std::size(kControls));
  for (WORD i = 0; i < dialog.cDlgItems; ++i) {
    // Shown and enabled from the start: the page itself only ever disables.
    EXPECT_EQ(dialog.items[i].style & WS_DISABLED, 0u) << i;
    EXPECT_NE(dialog.items[i].style & WS_VISIBLE, 0u) << i;
    EXPECT_EQ(dialog.items[i].id, static_cast<DWORD>(kControls[i].id)) << i;
  }
  ASSERT_EQ(kTimeshiftPageStringCount, 1u);
  EXPECT_EQ(kTimeshiftPageStrings[0].id, static_cast<UINT>(IDS_PAGE_TITLE));
  EXPECT_EQ(IDS_PAGE_TITLE, 1);
  EXPECT_STREQ(kTimeshiftPageStrings[0].text, L"TimeShift Property");
}

}  // namespace
