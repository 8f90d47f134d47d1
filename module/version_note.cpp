// The module's version: 1.0.0.1, a self-registering filter DLL, with U.S.
// English strings in the Unicode code page.
#include "module/version_info.h"
#include "module/version_note.h"

namespace {

// Adjacent literals keep each "\0" apart from the text after it.
#define QOR_VERSION_STRINGS                                    \
  "Comments\0" "\0"                                            \
  "FileDescription\0" QOR_VERSION_FILE_DESCRIPTION "\0"        \
  "FileVersion\0" QOR_VERSION_TEXT "\0"                        \
  "InternalName\0" QOR_VERSION_INTERNAL_NAME "\0"              \
  "LegalTrademarks\0" "\0"                                     \
  "OLESelfRegister\0" QOR_VERSION_OLE_SELF_REGISTER "\0"       \
  "OriginalFilename\0" QOR_VERSION_ORIGINAL_FILENAME "\0"      \
  "PrivateBuild\0" "\0"                                        \
  "ProductName\0" "\0"                                         \
  "ProductVersion\0" QOR_VERSION_TEXT "\0"                     \
  "SpecialBuild\0" QOR_VERSION_SPECIAL_BUILD "\0"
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
         (QOR_VERSION_MAJOR << 16) | QOR_VERSION_MINOR,  // file version
         (QOR_VERSION_BUILD << 16) | QOR_VERSION_REVISION,
         (QOR_VERSION_MAJOR << 16) | QOR_VERSION_MINOR,  // product version
         (QOR_VERSION_BUILD << 16) | QOR_VERSION_REVISION,
         kVersionFlagsMask,
         kVersionFlagSpecialBuild,
         kVersionOsNtWindows32,
         kVersionTypeDll,
         0,
         0,
         0,
     },
     QOR_VERSION_LANGUAGE,
     QOR_VERSION_CODE_PAGE,
     QOR_VERSION_STRINGS},
};

}  // namespace
