// The headless window model: dialogs made from templates, the controls'
// state, combo-box messages, message routing, a user's pick, destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "code_pages.h"
#include "platform/system/headless_ui.h"
#include "system_services.h"
#include "window_ui.h"

namespace {

// Builds dialogs from one five-control template, drives them with window calls, messages and
// simulated picks, and checks the state and the notifications that result. The fixture makes a
// host window for each test, and Create puts a dialog on it, passing a ProcLog as the init
// parameter. RecordingProc keeps that pointer in the dialog's DWLP_USER and appends what it
// receives, so a test acts first and then reads the log or QorGetWindowState. The dialog holds a
// bare pointer, so a log has to outlive its dialog. One last test converts text between
// Windows-1252 and wide characters.
constexpr INT kList = 1000;
constexpr INT kHiddenList = 1001;
constexpr INT kCaption = 2000;
constexpr INT kGroup = 2001;
constexpr INT kButton = 2002;

// Positions and sizes are in dialog units. The order matters: it is the tab order, and tests index
// the described controls by it. The class names vary in case on purpose of lookup, and kHiddenList
// lacks both WS_VISIBLE and CBS_SORT, which several tests rely on.
const DLGITEMTEMPLATEDESC kItems[] = {
    {0, 0, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 60, 80, 110, 80, kList,
     L"ComboBox", nullptr},
    {0, 0, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_DISABLED, 60, 96, 110, 70, kHiddenList, L"combobox",
     nullptr},
    {0, 0, SS_CENTER | WS_GROUP | WS_VISIBLE, 24, 80, 30, 10, kCaption, L"Static", L"Sound"},
    {0, WS_EX_TRANSPARENT, BS_GROUPBOX | WS_DISABLED, 7, 50, 175, 68, kGroup, L"Button", L"Streams"},
    {0, 0, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 7, 120, 50, 14, kButton, L"BUTTON", L"Go"},
};

// Without WS_VISIBLE the dialog starts hidden, so tests that need a reachable control call
// ShowWindow first. WS_CHILD makes a live parent window a condition of creation.
const DLGTEMPLATEDESC kDialog = {
    0, WS_EX_CONTROLPARENT, DS_SETFONT | DS_CONTROL | WS_CHILD, 0, 0, 195, 138, nullptr, 10, 400, FALSE, 1,
    L"MS Sans Serif", kItems, static_cast<WORD>(sizeof(kItems) / sizeof(kItems[0]))};

// Everything a dialog procedure received.
struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Lives on the test's stack and is filled by RecordingProc. The two flags change how the procedure
// answers, and may be switched while the dialog exists, as the next message reads them afresh.
struct ProcLog {
  std::vector<Received> messages;
  bool destroyOnInit = false;
  bool handleWithResult = false;  // answer WM_USER with DWLP_MSGRESULT 42

  size_t Count(UINT msg) const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Received& r : messages) n += r.msg == msg;
    return n;
  }
};

// WM_INITDIALOG carries the log in lParam, and storing it first lets that same message be logged.
// Messages that arrive earlier, or in a dialog made with lParam 0, find a null log and are
// dropped. Returning FALSE leaves a message to the dialog's default handling.
INT_PTR CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  ProcLog* log = reinterpret_cast<ProcLog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (log == nullptr) return FALSE;
  log->messages.push_back({hwnd, msg, wParam, lParam});
  // DestroyWindow calls this procedure again for WM_DESTROY before it returns, so the log grows
  // during the call. Don't hold a reference to one of its elements across it.
  if (msg == WM_INITDIALOG && log->destroyOnInit) {
    DestroyWindow(hwnd);
    return TRUE;
  }
  // A dialog procedure's return value just says whether it handled the message. The answer the
  // sender gets travels through DWLP_MSGRESULT.
  if (msg == WM_USER && log->handleWithResult) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 42);
    return TRUE;
  }
  return FALSE;
}

class DialogModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display setting outlives a test, so it is reset both here and in TearDown. The default
    // units of Pixels hold for the resolution that this reset gives.
    QorSetDisplayDpi(0);
    // The host is visible, so a control's visibility depends on its dialog and itself. Its
    // position, 10 and 20, is part of the screen coordinates checked later.
    m_parent = CreateWindowExW(0, L"#32770", L"Host", WS_POPUP | WS_VISIBLE, 10, 20, 640, 480, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  void TearDown() override {
    DestroyWindow(m_parent);
    QorSetDisplayDpi(0);
  }

  // The log reaches RecordingProc as the lParam of WM_INITDIALOG. The result is null when creation
  // fails or the procedure destroys the dialog while initialising.
  HWND Create(ProcLog* log, const DLGTEMPLATEDESC* t = &kDialog) {
    return CreateDialogIndirectParamW(nullptr, t, m_parent, RecordingProc, reinterpret_cast<LPARAM>(log));
  }

  HWND m_parent = nullptr;
};

// 10 points at 96 dots per inch: a 16-pixel cell 7 pixels wide.
RECT Pixels(LONG x, LONG y, LONG cx, LONG cy, INT bx = 7, INT by = 16) {
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height. MulDiv rounds to the nearest: x 60 gives 60 * 7 / 4 = 105, and a width of 110
  // gives 192.5, so 193.
  LONG left = MulDiv(x, bx, 4);
  LONG top = MulDiv(y, by, 8);
  // Sizes are scaled by themselves and then added, which can differ by a pixel from scaling the
  // far edge. The group box at 7, 175 wide, ends at 12 + 306 = 318, whereas its edge 182 would
  // scale to 319.
  return {left, top, left + MulDiv(cx, bx, 4), top + MulDiv(cy, by, 8)};
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST_F(DialogModelTest, TemplateBecomesControlsInTabOrder) {
  ProcLog log;
  HWND dlg = Create(&log);
  ASSERT_NE(dlg, nullptr);

  struct Expected {
    INT id;
    QOR_CONTROL_KIND kind;
    const wchar_t* className;
    const wchar_t* text;
    RECT rect;
    bool shown;
    bool enabled;
  };
  // Class names come back in the class's own spelling, whatever the template wrote: \"combobox\"
  // becomes ComboBox and \"BUTTON\" becomes Button. Group box and push button share a class, so
  // their kind comes from the style.
  const Expected expected[] = {
      {kList, QOR_CONTROL_COMBOBOX, L"ComboBox", L"", Pixels(60, 80, 110, 80), true, true},
      {kHiddenList, QOR_CONTROL_COMBOBOX, L"ComboBox", L"", Pixels(60, 96, 110, 70), false, false},
      {kCaption, QOR_CONTROL_STATIC, L"Static", L"Sound", Pixels(24, 80, 30, 10), true, true},
      {kGroup, QOR_CONTROL_GROUPBOX, L"Button", L"Streams", Pixels(7, 50, 175, 68), false, false},
      {kButton, QOR_CONTROL_PUSHBUTTON, L"Button", L"Go", Pixels(7, 120, 50, 14), true, true},
  };
  std::vector<QOR_WINDOW_STATE> controls = QorDescribeDialog(dlg);
  // Has to be an ASSERT, since the loop uses the index of a control to read the expected array.
  ASSERT_EQ(controls.size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    const QOR_WINDOW_STATE& c = controls[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.kind, expected[i].kind);
    EXPECT_EQ(c.className, expected[i].className);
    EXPECT_EQ(c.text, expected[i].text);
    ExpectRect(c.rect, expected[i].rect);
    EXPECT_EQ(c.shown, expected[i].shown);
    EXPECT_EQ(c.enabled, expected[i].enabled);
    EXPECT_EQ(c.hwndParent, dlg);
    EXPECT_EQ(GetDlgItem(dlg, c.id), c.hwnd);
    EXPECT_EQ(GetDlgCtrlID(c.hwnd), c.id);
    EXPECT_EQ(GetParent(c.hwnd), dlg);
    EXPECT_TRUE(c.style & WS_CHILD);
    EXPECT_EQ(IsWindowEnabled(c.hwnd), expected[i].enabled ? TRUE : FALSE);
  }
  // The low 16 bits of a style belong to the control's class, the high ones to the WS_ styles. The
  // mask therefore leaves out WS_VSCROLL and its like, which are checked one by one.
  EXPECT_EQ(controls[0].style & 0xFFFF, static_cast<DWORD>(CBS_DROPDOWNLIST | CBS_SORT));
  EXPECT_TRUE(controls[0].style & WS_VSCROLL);
  EXPECT_TRUE(controls[0].style & WS_TABSTOP);
  EXPECT_TRUE(controls[2].style & WS_GROUP);
  EXPECT_EQ(controls[2].style & SS_TYPEMASK, static_cast<DWORD>(SS_CENTER));
  EXPECT_EQ(controls[3].exStyle, static_cast<DWORD>(WS_EX_TRANSPARENT));

  // The dialog itself: a hidden child of the host, sized in the font's units.
  QOR_WINDOW_STATE d;
  ASSERT_TRUE(QorGetWindowState(dlg, &d));
  EXPECT_EQ(d.kind, QOR_CONTROL_DIALOG);
  EXPECT_EQ(d.className, L"#32770");
  EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_CONTROLPARENT));
  EXPECT_EQ(GetParent(dlg), m_parent);
  ExpectRect(d.rect, Pixels(0, 0, 195, 138));
  EXPECT_FALSE(d.shown);
  RECT client;
  ASSERT_TRUE(GetClientRect(dlg, &client));
  // 195 * 7 / 4 = 341.25 rounds to 341, and 138 * 16 / 8 = 276. A client rectangle starts at 0, 0.
  ExpectRect(client, {0, 0, 341, 276});
  // MapDialogRect scales four edges, not a position and a size: the right edge 170 gives 297.5, so
  // 298, and the bottom edge 160 gives 320.
  RECT mapped = {60, 80, 170, 160};
  ASSERT_TRUE(MapDialogRect(dlg, &mapped));
  ExpectRect(mapped, {105, 160, 298, 320});
  EXPECT_FALSE(MapDialogRect(GetDlgItem(dlg, kList), &mapped));  // not a dialog

  // Visible only when every ancestor is.
  HWND list = GetDlgItem(dlg, kList);
  EXPECT_FALSE(IsWindowVisible(list));
  ShowWindow(dlg, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(list));
  // Showing the dialog doesn't help a control that lacks WS_VISIBLE itself.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kHiddenList)));
  RECT screen;
  ASSERT_TRUE(GetWindowRect(list, &screen));
  // The host's origin plus the control's place in the dialog, which itself sits at 0, 0 in the
  // host: 115, 180, 308, 340.
  ExpectRect(screen, {10 + 105, 20 + 160, 10 + 298, 20 + 320});
  DestroyWindow(dlg);
}

TEST_F(DialogModelTest, BaseUnitsFollowTheFontAndTheDisplay) {
  struct Case {
    WORD points;
    INT dpi;
    DWORD fontStyle;
    INT bx, by;
  };
  // Units follow the font's height in pixels, points * dpi / 72. 8 points at 120 dpi and 10 points
  // at 96 both come to 13.3, which is why these two rows expect the same 7 by 16.
  const Case cases[] = {
      {8, 96, DS_SETFONT, 6, 13},
      {10, 96, DS_SETFONT, 7, 16},
      {8, 120, DS_SETFONT, 7, 16},
      {10, 96, 0, 8, 16},  // no font of its own: the system font's units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points * 1000 + c.dpi);
    QorSetDisplayDpi(c.dpi);
    DLGTEMPLATEDESC t = kDialog;
    t.pointsize = c.points;
    // Swaps the DS_SETFONT bit alone and leaves the point size in place. The last row thus shows
    // that 10 points count for nothing without the style: it expects 8 by 16, not 7 by 16.
    t.style = (t.style & ~static_cast<DWORD>(DS_SETFONT)) | c.fontStyle;
    ProcLog log;
    HWND dlg = Create(&log, &t);
    ASSERT_NE(dlg, nullptr);
    QOR_WINDOW_STATE s;
    ASSERT_TRUE(QorGetWindowState(GetDlgItem(dlg, kCaption), &s));
    ExpectRect(s.rect, Pixels(24, 80, 30, 10, c.bx, c.by));
    DestroyWindow(dlg);
  }
}

TEST_F(DialogModelTest, CreationFailures) {
  size_t before = QorGetChildWindows(m_parent).size();
  // The first item is valid and the second names an unknown class, so the failure comes with part
  // of the template usable. The child count must still end where it began.
  DLGITEMTEMPLATEDESC bad[] = {kItems[0], {0, 0, 0, 0, 0, 10, 10, 7, L"NoSuchClass", nullptr}};
  DLGTEMPLATEDESC t = kDialog;
  t.items = bad;
  t.cDlgItems = 2;
  ProcLog log;
  EXPECT_EQ(Create(&log, &t), nullptr);
  // RecordingProc logs nothing until it has seen WM_INITDIALOG, so an empty log shows that this
  // message was not sent.
  EXPECT_TRUE(log.messages.empty());  // the procedure saw nothing
  EXPECT_EQ(QorGetChildWindows(m_parent).size(), before);

  // A child dialog needs a parent that exists.
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, RecordingProc, 0), nullptr);
  // A handle that was valid once and no longer is, as opposed to the null parent tried above.
  HWND gone = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 1, 1, m_parent, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &kDialog, gone, RecordingProc, 0), nullptr);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, nullptr, m_parent, RecordingProc, 0), nullptr);

  // A procedure that destroys its dialog while initialising it.
  log.destroyOnInit = true;
  // The log is still empty from the failed attempt, so both counts below belong to this creation.
  // The caller gets null although the dialog existed for a while, and no child may remain on the
  // host.
  EXPECT_EQ(Create(&log), nullptr);
  EXPECT_EQ(log.Count(WM_INITDIALOG), 1u);
  EXPECT_EQ(log.Count(WM_DESTROY), 1u);
  EXPECT_EQ(QorGetChildWindows(m_parent).size(), before);
}

TEST_F(DialogModelTest, MessagesReachTheDialogProcedure) {
  ProcLog log;
  HWND dlg = Create(&log);
  ASSERT_NE(dlg, nullptr);
  // WM_INITDIALOG is the sole message logged by creation, and the checks below read element 0.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].msg, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(log.messages[0].lParam, reinterpret_cast<LPARAM>(&log));
  // The focus goes to the first tab stop that is visible and enabled.
  EXPECT_EQ(log.messages[0].wParam, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kList)));

  // Unhandled: the dialog's default handling (here its caption).
  EXPECT_EQ(SendMessageW(dlg, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Caption")), TRUE);
  wchar_t text[16];
  // The count returned leaves out the terminator: 7 characters for \"Caption\".
  EXPECT_EQ(GetWindowTextW(dlg, text, 16), 7);
  EXPECT_STREQ(text, L"Caption");
  // Handled: the result is DWLP_MSGRESULT.
  EXPECT_EQ(SendMessageW(dlg, WM_USER, 1, 2), 0);
  log.handleWithResult = true;
  // Same message as before, but now the procedure returns TRUE, so the sender gets the 42 it
  // stored. With FALSE the default handling answered 0.
  EXPECT_EQ(SendMessageW(dlg, WM_USER, 1, 2), 42);

  // Window data of the dialog and of a control.
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), reinterpret_cast<LONG_PTR>(&log));
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));
  HWND list = GetDlgItem(dlg, kList);
  EXPECT_EQ(SetWindowLongPtrW(list, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(list, GWLP_USERDATA), 77);
  EXPECT_EQ(GetWindowLongPtrW(list, DWLP_USER), 0);  // only dialogs have dialog data
  EXPECT_EQ(GetWindowLongW(list, GWLP_ID), kList);

  // EnableWindow answers whether the window was disabled and tells a dialog.
  size_t enables = log.Count(WM_ENABLE);
  EXPECT_FALSE(EnableWindow(dlg, FALSE));
  EXPECT_FALSE(IsWindowEnabled(dlg));
  EXPECT_TRUE(EnableWindow(dlg, FALSE));  // already disabled: no change, no message
  EXPECT_TRUE(EnableWindow(dlg, TRUE));
  EXPECT_TRUE(IsWindowEnabled(dlg));
  // Two messages for four calls' worth of checks: one for disabling and one for enabling again.
  // The repeated disable in between adds none.
  EXPECT_EQ(log.Count(WM_ENABLE), enables + 2);
  // ShowWindow answers whether the window was visible before the call, not whether it worked:
  // FALSE from hidden, then TRUE from shown.
  EXPECT_FALSE(ShowWindow(dlg, SW_SHOWNORMAL));
  EXPECT_TRUE(ShowWindow(dlg, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(dlg));

  // A control's state.
  HWND hidden = GetDlgItem(dlg, kHiddenList);
  // The template made this control disabled, so the first call reports TRUE, and the next one, on
  // an enabled control, FALSE.
  EXPECT_TRUE(EnableWindow(hidden, TRUE));
  EXPECT_TRUE(IsWindowEnabled(hidden));
  EXPECT_FALSE(EnableWindow(hidden, FALSE));
  EXPECT_FALSE(IsWindowEnabled(hidden));
  EXPECT_TRUE(MoveWindow(hidden, 1, 2, 30, 40, TRUE));
  QOR_WINDOW_STATE s;
  ASSERT_TRUE(QorGetWindowState(hidden, &s));
  // MoveWindow takes a width and a height while the state holds edges: 1 + 30 = 31 and 2 + 40 =
  // 42.
  ExpectRect(s.rect, {1, 2, 31, 42});
  DestroyWindow(dlg);
}

TEST_F(DialogModelTest, TextOfControls) {
  ProcLog log;
  HWND dlg = Create(&log);
  HWND caption = GetDlgItem(dlg, kCaption);
  char narrow[8];
  EXPECT_EQ(GetWindowTextA(caption, narrow, 8), 5);
  EXPECT_STREQ(narrow, "Sound");
  // The size counts the terminator, so room for 4 leaves 3 characters. With room for 0 the call
  // returns 0.
  EXPECT_EQ(GetWindowTextA(caption, narrow, 4), 3);  // cut, still terminated
  EXPECT_STREQ(narrow, "Sou");
  EXPECT_EQ(GetWindowTextA(caption, narrow, 0), 0);
  // Text from an 8-bit call is read as Windows-1252: the byte 0xE9 becomes U+00E9, one character,
  // so the length is 4 from either side.
  EXPECT_TRUE(SetDlgItemTextA(dlg, kCaption, "Caf\xe9"));
  wchar_t wide[8];
  EXPECT_EQ(GetWindowTextW(caption, wide, 8), 4);
  EXPECT_STREQ(wide, L"Caf\u00e9");
  EXPECT_EQ(GetWindowTextLengthA(caption), 4);

  // A drop-down list shows its current entry and has no text of its own.
  HWND list = GetDlgItem(dlg, kList);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"One"));
  EXPECT_EQ(GetWindowTextLengthW(list), 0);
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(GetWindowTextW(list, wide, 8), 3);
  EXPECT_STREQ(wide, L"One");
  // The text shown is that of the selected entry, so it changes through the selection and setting
  // it directly fails.
  EXPECT_FALSE(SetWindowTextW(list, L"Two"));

  wchar_t cls[16];
  EXPECT_EQ(GetClassNameW(list, cls, 16), 8);
  EXPECT_STREQ(cls, L"ComboBox");
  char clsA[4];
  EXPECT_EQ(GetClassNameA(list, clsA, 4), 3);
  EXPECT_STREQ(clsA, "Com");
  DestroyWindow(dlg);
}

// One combo-box message and what it should answer, applied in sequence.
struct ComboStep {
  UINT msg;
  WPARAM wParam;
  const wchar_t* text;  // lParam, when the message takes a text
  LRESULT result;
  std::vector<std::wstring> items;  // the list after the step
  INT curSel;                       // the current entry after the step
};

// Each step starts from the list the one before it left, so inserting or moving a row changes what
// later rows must expect. The state is checked twice, through QorGetWindowState and through
// messages, and the trace gives the index of the failing row.
void RunSteps(HWND list, const std::vector<ComboStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const ComboStep& s = steps[i];
    EXPECT_EQ(SendMessageW(list, s.msg, s.wParam, reinterpret_cast<LPARAM>(s.text)), s.result);
    QOR_WINDOW_STATE state;
    ASSERT_TRUE(QorGetWindowState(list, &state));
    EXPECT_EQ(state.items, s.items);
    EXPECT_EQ(state.curSel, s.curSel);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(s.items.size()));
    // A curSel of -1 means no current entry, which the message reports as CB_ERR.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), s.curSel >= 0 ? s.curSel : CB_ERR);
  }
}

// The index -1 as a WPARAM. It means append to CB_INSERTSTRING, clear the selection to
// CB_SETCURSEL, and start at the first entry to the searches.
const WPARAM kNone = static_cast<WPARAM>(-1);

TEST_F(DialogModelTest, ComboBoxInsertSelectAndReset) {
  ProcLog log;
  HWND dlg = Create(&log);
  HWND list = GetDlgItem(dlg, kList);  // sorted style: explicit indexes still win
  // An insertion index may run from 0 to the count, so 1 fails on an empty list and 4 on a list of
  // three. CB_SETCURSEL with kNone answers CB_ERR even though clearing is what was asked. The
  // selection follows its entry, not its index: \"a\" at 1 moves to 2 when \"z\" goes in at 0,
  // back to 1 when \"z\" is deleted, and is lost when \"a\" itself goes. CB_DELETESTRING answers
  // the number of entries left.
  RunSteps(list, {
                     {CB_GETCURSEL, 0, nullptr, CB_ERR, {}, -1},
                     {CB_SETCURSEL, 0, nullptr, CB_ERR, {}, -1},
                     {CB_INSERTSTRING, 1, L"Late", CB_ERR, {}, -1},
                     {CB_INSERTSTRING, 0, L"b", 0, {L"b"}, -1},
                     {CB_INSERTSTRING, 1, L"a", 1, {L"b", L"a"}, -1},
                     {CB_INSERTSTRING, kNone, L"c", 2, {L"b", L"a", L"c"}, -1},
                     {CB_INSERTSTRING, 4, L"x", CB_ERR, {L"b", L"a", L"c"}, -1},
                     {CB_SETCURSEL, 1, nullptr, 1, {L"b", L"a", L"c"}, 1},
                     {CB_SETCURSEL, 3, nullptr, CB_ERR, {L"b", L"a", L"c"}, -1},  // past the end clears
                     {CB_SETCURSEL, 2, nullptr, 2, {L"b", L"a", L"c"}, 2},
                     {CB_SETCURSEL, kNone, nullptr, CB_ERR, {L"b", L"a", L"c"}, -1},
                     {CB_SETCURSEL, 1, nullptr, 1, {L"b", L"a", L"c"}, 1},
                     // Insertion before the current entry keeps it current.
                     {CB_INSERTSTRING, 0, L"z", 0, {L"z", L"b", L"a", L"c"}, 2},
                     {CB_DELETESTRING, 0, nullptr, 3, {L"b", L"a", L"c"}, 1},
                     {CB_DELETESTRING, 1, nullptr, 2, {L"b", L"c"}, -1},
                     {CB_DELETESTRING, 2, nullptr, CB_ERR, {L"b", L"c"}, -1},
                     // CBS_SORT sorts added strings, case-insensitively.
                     {CB_ADDSTRING, 0, L"A", 0, {L"A", L"b", L"c"}, -1},
                     {CB_ADDSTRING, 0, L"bb", 2, {L"A", L"b", L"bb", L"c"}, -1},
                     {CB_SETCURSEL, 3, nullptr, 3, {L"A", L"b", L"bb", L"c"}, 3},
                     {CB_RESETCONTENT, 0, nullptr, CB_OKAY, {}, -1},
                     {CB_SETCURSEL, 0, nullptr, CB_ERR, {}, -1},
                 });
  // Without CBS_SORT an added string goes last.
  HWND plain = GetDlgItem(dlg, kHiddenList);
  // This list is hidden and disabled, which keeps a user away but not messages.
  RunSteps(plain, {
                      {CB_ADDSTRING, 0, L"b", 0, {L"b"}, -1},
                      {CB_ADDSTRING, 0, L"a", 1, {L"b", L"a"}, -1},
                  });
  DestroyWindow(dlg);
}

TEST_F(DialogModelTest, ComboBoxReadBackAndSearch) {
  ProcLog log;
  HWND dlg = Create(&log);
  // The unsorted list keeps the order of adding: English[0x80] is 0, Deutsch[0x81] is 1, english
  // is 2. The indexes below depend on it.
  HWND list = GetDlgItem(dlg, kHiddenList);
  for (const wchar_t* t : {L"English[0x80]", L"Deutsch[0x81]", L"english"}) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  wchar_t buffer[32];
  EXPECT_EQ(SendMessageW(list, CB_GETLBTEXTLEN, 1, 0), 13);
  EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 13);
  EXPECT_STREQ(buffer, L"Deutsch[0x81]");
  EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
  EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, kNone, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
  EXPECT_EQ(SendMessageW(list, CB_GETLBTEXTLEN, 3, 0), CB_ERR);

  // An exact search ignores case but compares the whole text, so it passes over English[0x80] and
  // finds entry 2.
  EXPECT_EQ(SendMessageW(list, CB_FINDSTRINGEXACT, kNone, reinterpret_cast<LPARAM>(L"ENGLISH")), 2);
  // A search begins after the given index. From 2, the last entry, it wraps to the top and reaches
  // 1.
  EXPECT_EQ(SendMessageW(list, CB_FINDSTRINGEXACT, 2, reinterpret_cast<LPARAM>(L"deutsch[0x81]")), 1);
  EXPECT_EQ(SendMessageW(list, CB_FINDSTRINGEXACT, kNone, reinterpret_cast<LPARAM>(L"Deutsch")), CB_ERR);
  // A prefix is enough here. Starting after 0, the search finds entry 2 before it could come back
  // to English[0x80], which matches as well.
  EXPECT_EQ(SendMessageW(list, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(L"eng")), 2);  // after 0, wrapping
  EXPECT_EQ(SendMessageW(list, CB_SELECTSTRING, kNone, reinterpret_cast<LPARAM>(L"deu")), 1);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);

  EXPECT_EQ(SendMessageW(list, CB_SETITEMDATA, 2, 0x55), CB_OKAY);
  EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 2, 0), 0x55);
  EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 5, 0), CB_ERR);

  // 8-bit callers get and give Windows-1252 text.
  EXPECT_EQ(SendMessageA(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Fran\xe7" "ais \x80")), 0);
  // Ten characters from ten bytes; 0x80 is the euro sign in Windows-1252 and becomes U+20AC.
  EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 10);
  EXPECT_STREQ(buffer, L"Fran\u00e7ais \u20ac");
  char narrow[32];
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(narrow)), 10);
  // The literal is in two pieces because a hex escape takes in all hex digits that follow:
  // unsplit, the \"a\" of \"ais\" would join \\xe7.
  EXPECT_STREQ(narrow, "Fran\xe7" "ais \x80");
  EXPECT_EQ(SendDlgItemMessageA(dlg, kHiddenList, CB_GETLBTEXTLEN, 0, 0), 10);
  DestroyWindow(dlg);
}

TEST_F(DialogModelTest, APickNotifiesTheDialogAfterChangingTheSelection) {
  ProcLog log;
  HWND dlg = Create(&log);
  // A pick without QOR_PICK_UNREACHABLE is refused while the dialog is hidden.
  ShowWindow(dlg, SW_SHOW);
  HWND list = GetDlgItem(dlg, kList);
  for (const wchar_t* t : {L"a", L"b", L"c"}) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  log.messages.clear();

  // The procedure reads the selection while handling the notification.
  EXPECT_EQ(QorPickListItem(list, 2, 0), S_OK);
  ASSERT_EQ(log.Count(WM_COMMAND), 1u);
  // Expects the notification to be the last message of the pick. The reference points into the log
  // and is void once the log is cleared below.
  const Received& r = log.messages.back();
  EXPECT_EQ(r.hwnd, dlg);
  EXPECT_EQ(LOWORD(r.wParam), kList);
  EXPECT_EQ(HIWORD(r.wParam), CBN_SELCHANGE);
  EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);

  // A mouse pick drops the list down and closes it around the change.
  log.messages.clear();
  EXPECT_EQ(QorPickListItem(list, 0, QOR_PICK_WITH_MOUSE), S_OK);
  std::vector<WORD> codes;
  for (const Received& m : log.messages) {
    if (m.msg == WM_COMMAND) codes.push_back(HIWORD(m.wParam));
  }
  EXPECT_EQ(codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  // Selects entry 2 again, so that the refused picks of entry 0 further down would show if they
  // changed anything.
  QorPickListItem(list, 2, 0);

  // What a user cannot do.
  struct Case {
    const char* name;
    HWND target;
    INT index;
    DWORD flags;
    HRESULT hr;
  };
  HWND hidden = GetDlgItem(dlg, kHiddenList);  // hidden and disabled
  // With one entry, index 0 is valid here, so the refusal comes from the control's state and not
  // from the index.
  SendMessageW(hidden, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"only"));
  // A window of the wrong kind is refused like no window at all, with E_HANDLE, while a bad index
  // on a real list gives E_INVALIDARG.
  const Case refused[] = {
      {"past the end", list, 3, 0, E_INVALIDARG},
      {"negative", list, -1, 0, E_INVALIDARG},
      {"not a list", GetDlgItem(dlg, kButton), 0, 0, E_HANDLE},
      {"no window", nullptr, 0, 0, E_HANDLE},
      {"hidden and disabled", hidden, 0, 0, E_ACCESSDENIED},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    EXPECT_EQ(QorPickListItem(c.target, c.index, c.flags), c.hr);
    EXPECT_EQ(log.Count(WM_COMMAND), 0u);
  }
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(hidden, CB_GETCURSEL, 0, 0), CB_ERR);

  // Disabled, or in a hidden or disabled dialog: out of reach too.
  EnableWindow(list, FALSE);
  EXPECT_EQ(QorPickListItem(list, 0, 0), E_ACCESSDENIED);
  // Each obstacle is removed before the next is set, so that every refusal has a single cause. The
  // hidden dialog comes last and stays hidden.
  EnableWindow(list, TRUE);
  EnableWindow(dlg, FALSE);
  EXPECT_EQ(QorPickListItem(list, 0, 0), E_ACCESSDENIED);
  EnableWindow(dlg, TRUE);
  ShowWindow(dlg, SW_HIDE);
  EXPECT_EQ(QorPickListItem(list, 0, 0), E_ACCESSDENIED);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);

  // A test may reach past that.
  log.messages.clear();
  // The flag lifts the visible and enabled checks. It doesn't help with a destroyed window, which
  // still gives E_HANDLE.
  EXPECT_EQ(QorPickListItem(hidden, 0, QOR_PICK_UNREACHABLE), S_OK);
  EXPECT_EQ(log.Count(WM_COMMAND), 1u);
  EXPECT_EQ(LOWORD(log.messages.back().wParam), kHiddenList);
  DestroyWindow(dlg);
}

TEST_F(DialogModelTest, ADestroyedDialogIgnoresEverything) {
  ProcLog log;
  HWND dlg = Create(&log);
  HWND list = GetDlgItem(dlg, kList);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
  ASSERT_TRUE(DestroyWindow(dlg));
  EXPECT_EQ(log.Count(WM_DESTROY), 1u);
  EXPECT_EQ(log.Count(WM_NCDESTROY), 1u);
  // Taken after the destruction messages, to compare with at the end.
  size_t seen = log.messages.size();

  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetDlgItem(dlg, kList), nullptr);
  EXPECT_EQ(SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(kList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list)), 0);
  EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 0);
  // A dead window answers 0, which is also the index of a successful insertion at the top. The
  // result alone doesn't tell a caller that the list is gone.
  EXPECT_EQ(SendMessageW(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"b")), 0);
  EXPECT_EQ(SendMessageW(nullptr, CB_RESETCONTENT, 0, 0), 0);
  EXPECT_FALSE(EnableWindow(list, FALSE));
  EXPECT_FALSE(IsWindowEnabled(list));
  EXPECT_FALSE(ShowWindow(dlg, SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(QorPickListItem(list, 0, QOR_PICK_UNREACHABLE), E_HANDLE);
  QOR_WINDOW_STATE s;
  EXPECT_FALSE(QorGetWindowState(list, &s));
  EXPECT_FALSE(DestroyWindow(dlg));
  EXPECT_EQ(log.messages.size(), seen);  // the procedure heard nothing more
  EXPECT_TRUE(QorGetChildWindows(m_parent).empty());

  // Handles are not reused.
  HWND again = Create(&log);
  // Were a number given out again at once, a caller's stale handle would reach the new window.
  EXPECT_NE(again, dlg);
  EXPECT_NE(GetDlgItem(again, kList), list);
  DestroyWindow(again);
}

TEST_F(DialogModelTest, DestroyingAParentDestroysItsChildren) {
  ProcLog outerLog, innerLog;
  HWND outer = Create(&outerLog);
  // The inner dialog is made after the outer one's five controls, so it stands last among the
  // siblings checked below.
  HWND inner = CreateDialogIndirectParamW(nullptr, &kDialog, outer, RecordingProc, reinterpret_cast<LPARAM>(&innerLog));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(GetWindow(outer, GW_CHILD), GetDlgItem(outer, kList));
  EXPECT_EQ(GetWindow(GetDlgItem(outer, kList), GW_HWNDNEXT), GetDlgItem(outer, kHiddenList));
  EXPECT_EQ(GetWindow(GetDlgItem(outer, kList), GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(GetDlgItem(outer, kList), GW_HWNDLAST), inner);

  // EnumChildWindows walks descendants too.
  std::vector<HWND> seen;
  // The lambda can't capture, as it has to convert to a plain callback pointer, so the vector
  // travels in the LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(
      outer,
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  // The outer dialog's five controls, the inner dialog, and its five controls: 11 windows.
  EXPECT_EQ(seen.size(), 5u + 1u + 5u);

  ASSERT_TRUE(DestroyWindow(m_parent));
  // TearDown destroys m_parent too, so it must not keep the handle of a window already gone.
  m_parent = nullptr;
  // Destroying the host reaches both levels, and each dialog hears of it once.
  EXPECT_EQ(outerLog.Count(WM_DESTROY), 1u);
  EXPECT_EQ(innerLog.Count(WM_DESTROY), 1u);
  EXPECT_FALSE(IsWindow(outer));
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
  EXPECT_TRUE(IsWindow(GetDesktopWindow()));
}

// The model is process-wide: dialogs made, used and destroyed on several
// threads at once, while another thread reads whatever exists.
TEST_F(DialogModelTest, DialogsOnSeveralThreadsAtOnce) {
  std::atomic<bool> done{false};
  // The threads count failures here instead of using test macros, and the test checks the total
  // after joining them.
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // Every round has a log and a dialog of its own; what the threads share is the host and the
    // model behind it. Four threads make 50 dialogs each, 200 in all.
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        ProcLog log;
        HWND dlg = Create(&log);
        HWND list = GetDlgItem(dlg, kList);
        for (int k = 0; k < 5; ++k) SendMessageW(list, CB_INSERTSTRING, kNone, reinterpret_cast<LPARAM>(L"entry"));
        // The dialog is never shown, so the pick needs QOR_PICK_UNREACHABLE. Index 3 is valid, as
        // five entries were added.
        if (QorPickListItem(list, 3, QOR_PICK_UNREACHABLE) != S_OK) ++failures;
        if (SendMessageW(list, CB_GETCURSEL, 0, 0) != 3 || log.Count(WM_COMMAND) != 1) ++failures;
        if (!DestroyWindow(dlg)) ++failures;
      }
    });
  }
  std::thread reader([&] {
    // A dialog can be destroyed between being listed and being described. The reader therefore
    // expects no particular number of controls, just that those it gets name the right parent.
    while (!done.load()) {
      for (HWND dlg : QorGetChildWindows(m_parent)) {
        for (const QOR_WINDOW_STATE& c : QorDescribeDialog(dlg)) {
          if (c.hwndParent != dlg) ++failures;
        }
      }
    }
  });
  // The workers are joined before done is set, so the reader is told to stop only after all
  // dialogs have come and gone.
  for (std::thread& w : workers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(QorGetChildWindows(m_parent).empty());
}

TEST(CodePageTest, WindowsCode1252RoundTrip) {
  const char narrow[] = "A\x80\x9f\xe9\x81";
  wchar_t wide[8];
  // With no buffer the call answers the size needed: five characters and the terminator, which
  // counts because the length was given as -1.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0), 6);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 8), 6);
  EXPECT_EQ(wide[1], L'\u20ac');
  EXPECT_EQ(wide[2], L'\u0178');
  EXPECT_EQ(wide[3], L'\u00e9');
  EXPECT_EQ(wide[4], L'\u0081');  // unassigned byte: same code point
  char back[8];
  // Starts TRUE so that the FALSE below can come from nothing but the call.
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 8, nullptr, &usedDefault), 6);
  EXPECT_STREQ(back, narrow);
  EXPECT_FALSE(usedDefault);
  // With an explicit length of 1 no terminator is converted, so the result is 1. The character has
  // no Windows-1252 byte and turns into the default one, which sets the flag.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u4e2d", 1, back, 8, nullptr, &usedDefault), 1);
  EXPECT_EQ(back[0], '?');
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 3), 0);  // too small
  EXPECT_EQ(MultiByteToWideChar(65001, 0, narrow, -1, wide, 8), 0);   // unknown code page
}

}  // namespace
