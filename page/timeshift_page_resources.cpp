#include "page/timeshift_page_resources.h"

#include "window_ui.h"

namespace {

// A control nobody looks up by id.
constexpr DWORD kNoId = static_cast<DWORD>(-1);

// Every control is created shown and enabled. Hidden or disabled ones would
// leave the page showing only its caption: the page never shows or enables
// a control itself, it only disables the lists it leaves empty.
constexpr DWORD kList = CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kListLabel = SS_CENTER | WS_GROUP | WS_VISIBLE;
constexpr DWORD kText = SS_LEFT | WS_GROUP | WS_VISIBLE;
constexpr DWORD kGroupBox = BS_GROUPBOX | WS_VISIBLE;

// The top right: the product's name.
#define QOR_PRODUCT_LABEL L"Qor MPEG TimeShift"

}  // namespace

// Tab order. On screen the Subtitle list sits above the AC3 and LPCM lists,
// inside the group box; the list heights include their dropped-down parts.
const DLGITEMTEMPLATEDESC kTimeshiftPageControls[kTimeshiftPageControlCount] = {
    {0, 0, kList, 62, 78, 112, 83, IDC_AC3_LIST, L"ComboBox", nullptr},
    {0, 0, kListLabel, 26, 79, 26, 10, kNoId, L"Static", L"AC3"},
    {0, 0, kList, 62, 96, 112, 70, IDC_LPCM_LIST, L"ComboBox", nullptr},
    {0, 0, kListLabel, 26, 99, 26, 10, kNoId, L"Static", L"LPCM"},
    {0, 0, kList, 62, 59, 112, 91, IDC_SUBTITLE_LIST, L"ComboBox", nullptr},
    {0, 0, kListLabel, 26, 62, 26, 10, kNoId, L"Static", L"Subtitle"},
    {0, 0, kText, 99, 7, 96, 20, kNoId, L"Static", QOR_PRODUCT_LABEL},
    {0, 0, kGroupBox, 7, 49, 175, 68, kNoId, L"Button", L"StreamInfo"},
    {0, 0, kText, 7, 3, 87, 16, kNoId, L"Static", L"Qor MPEG TimeShift Filter"},
};

// A child of the property frame with a font of its own; the frame shows it.
const DLGTEMPLATEDESC kTimeshiftPageDialog = {
    0,                      // help id
    WS_EX_TRANSPARENT,      // extended style
    WS_CHILD | DS_SETFONT,  // style
    0, 0, 195, 138,         // position and size
    nullptr,                // no caption: the frame shows the title string
    10, 400, FALSE, 1,      // 10 points, normal weight, upright, default character set
    L"MS Sans Serif",
    kTimeshiftPageControls,
    kTimeshiftPageControlCount};

const DIALOGRESOURCE kTimeshiftPageDialogs[kTimeshiftPageDialogCount] = {
    {IDD_TIMESHIFT_PAGE, &kTimeshiftPageDialog},
};

const STRINGRESOURCE kTimeshiftPageStrings[kTimeshiftPageStringCount] = {
    {IDS_PAGE_TITLE, L"TimeShift Property"},
};
