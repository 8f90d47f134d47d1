// The module's version facts, stated once for both builds: the Linux build's
// version note (version_note.cpp) and the Windows build's VERSIONINFO
// resource (win32/module.rc) are made from these. Plain macros, as the
// resource compiler reads this file too.
#pragma once

#define QOR_VERSION_MAJOR 1
#define QOR_VERSION_MINOR 0
#define QOR_VERSION_BUILD 0
#define QOR_VERSION_REVISION 1
// The version as text, in the form version resources write it.
#define QOR_VERSION_TEXT "1, 0, 0, 1"

// The string table: U.S. English (0x0409) in the Unicode code page (0x04B0).
#define QOR_VERSION_LANGUAGE 0x0409
#define QOR_VERSION_CODE_PAGE 0x04B0
#define QOR_VERSION_FILE_DESCRIPTION "Qor MPEG TimeShift Filter"
#define QOR_VERSION_INTERNAL_NAME "QorMpegTimeshift"
#define QOR_VERSION_ORIGINAL_FILENAME "QorMpegTimeshift.ax"
// The module registers itself (DllRegisterServer).
#define QOR_VERSION_OLE_SELF_REGISTER "DXM20"
#define QOR_VERSION_SPECIAL_BUILD "010104"
