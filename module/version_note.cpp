// The module's version: 1.0.0.1, a self-registering filter DLL, with U.S.
// English strings in the Unicode code page.
#include "module/version_note.h"

namespace {

// Adjacent literals keep each "\0" apart from the text after it.
#define QOR_VERSION_STRINGS                      \
  "Comments\0" "\0"                              \
  "FileDescription\0" "Qor MPEG TimeShift Filter\0" \
  "FileVersion\0" "1, 0, 0, 1\0"                 \
  "InternalName\0" "QorMpegTimeshift\0"          \
  "LegalTrademarks\0" "\0"                       \
  "OLESelfRegister\0" "DXM20\0"                  \
  "OriginalFilename\0" "QorMpegTimeshift.ax\0"   \
  "PrivateBuild\0" "\0"                          \
  "ProductName\0" "\0"                           \
  "ProductVersion\0" "1, 0, 0, 1\0"              \
  "SpecialBuild\0" "010104\0"
// The literal's own terminator is the empty key that ends the table.

constexpr size_t kStringBytes = (sizeof(QOR_VERSION_STRINGS) + 3) & ~static_cast<size_t>(3);

struct VERSION_NOTE_DESC {
  VERSION_FIXED_INFO fixed;  // version numbers, flags, system and type
  WORD wLanguage;            // of the string table
  WORD wCodePage;            // of the string table
  char strings[kStringBytes];  // key/value pairs, then an empty key
};

struct VERSION_NOTE {
  VERSION_NOTE_HEADER header;  // owner and type
  VERSION_NOTE_DESC desc;      // the version information
};
static_assert(sizeof(VERSION_NOTE_DESC) % 4 == 0, "notes are padded to four bytes");

// Kept by the compiler although no code refers to it; the ".note" prefix
// makes it a note the linker gathers into the module's note segment.
__attribute__((section(".note.qor.version"), used, aligned(4))) const VERSION_NOTE kVersionNote = {
    {4, sizeof(VERSION_NOTE_DESC), kVersionNoteType, QOR_VERSION_NOTE_NAME},
    {{
         kVersionSignature,
         kVersionStructVersion,
         0x00010000,  // file version 1.0
         0x00000001,  // .0.1
         0x00010000,  // product version 1.0
         0x00000001,  // .0.1
         kVersionFlagsMask,
         kVersionFlagSpecialBuild,
         kVersionOsNtWindows32,
         kVersionTypeDll,
         0,
         0,
         0,
     },
     0x0409,  // U.S. English
     0x04B0,  // Unicode
     QOR_VERSION_STRINGS},
};

}  // namespace
