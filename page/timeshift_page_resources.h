// The property page's resources: its dialog template and its title string,
// described as data. The module that serves the page lists them in its
// resource table (g_Resources), where the base property page finds them by
// id, as a window system finds them in a module's resource section.
#pragma once

#include "dialog_template.h"
#include "wintypes.h"

// Resource ids, fixed: hosts and tools address the resources by them.
#define IDD_TIMESHIFT_PAGE 101  // the page's dialog template
#define IDS_PAGE_TITLE 1        // the page's title in the frame

// Control ids of the dialog.
#define IDC_AC3_LIST 1000       // AC-3 sub-streams
#define IDC_LPCM_LIST 1001      // LPCM sub-streams
#define IDC_SUBTITLE_LIST 1003  // subpicture sub-streams, after "-- No Subtitle --"

// The page's entries for a module's resource table.
constexpr UINT kTimeshiftPageDialogCount = 1;
extern const DIALOGRESOURCE kTimeshiftPageDialogs[kTimeshiftPageDialogCount];
constexpr UINT kTimeshiftPageStringCount = 1;
extern const STRINGRESOURCE kTimeshiftPageStrings[kTimeshiftPageStringCount];

// The dialog template itself and its controls, in tab order.
constexpr WORD kTimeshiftPageControlCount = 9;
extern const DLGITEMTEMPLATEDESC kTimeshiftPageControls[kTimeshiftPageControlCount];
extern const DLGTEMPLATEDESC kTimeshiftPageDialog;
