// The module's version information, in a form a host reads from the module
// file without loading it or calling into it: an ELF note in the module's
// loaded notes (name "QOR", type kVersionNoteType), which the loader maps
// with the module and `readelf -n` lists. A Windows build carries the same
// facts as its VERSIONINFO resource.
//
// The note's descriptor, all little-endian:
//   VERSION_FIXED_INFO   the fixed part of a version resource, in the
//                        layout of the SDK's VS_FIXEDFILEINFO (52 bytes)
//   WORD, WORD           language and code page of the string table
//   char[]               the string table: pairs of zero-terminated UTF-8
//                        texts (key, value), ended by an empty key; zero
//                        bytes pad the descriptor to a multiple of 4
#pragma once

#include <cstddef>

#include "wintypes.h"

// The note's owner name and type.
#define QOR_VERSION_NOTE_NAME "QOR"
constexpr DWORD kVersionNoteType = 1;

// Values of the fixed part, with the SDK's names for them.
constexpr DWORD kVersionSignature = 0xFEEF04BD;      // VS_FIXEDFILEINFO's dwSignature
constexpr DWORD kVersionStructVersion = 0x00010000;  // its dwStrucVersion
constexpr DWORD kVersionFlagsMask = 0x3F;            // VS_FFI_FILEFLAGSMASK
constexpr DWORD kVersionFlagSpecialBuild = 0x20;     // VS_FF_SPECIALBUILD
constexpr DWORD kVersionOsNtWindows32 = 0x00040004;  // VOS_NT_WINDOWS32
constexpr DWORD kVersionTypeDll = 2;                 // VFT_DLL

struct VERSION_FIXED_INFO {
  DWORD dwSignature;         // kVersionSignature
  DWORD dwStrucVersion;      // kVersionStructVersion
  DWORD dwFileVersionMS;     // major << 16 | minor
  DWORD dwFileVersionLS;     // build << 16 | revision
  DWORD dwProductVersionMS;  // as the file version
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;     // which bits of dwFileFlags mean something
  DWORD dwFileFlags;         // kVersionFlagSpecialBuild...
  DWORD dwFileOS;            // the system the file is made for
  DWORD dwFileType;          // kVersionTypeDll...
  DWORD dwFileSubtype;       // 0 for a DLL
  DWORD dwFileDateMS;        // 0: no date
  DWORD dwFileDateLS;
};
static_assert(sizeof(VERSION_FIXED_INFO) == 52, "the fixed part is 52 bytes");

// The head of an ELF note with a four-byte owner name.
struct VERSION_NOTE_HEADER {
  DWORD namesz;  // owner name length with its terminator: 4
  DWORD descsz;  // descriptor length
  DWORD type;    // kVersionNoteType
  char name[4];  // QOR_VERSION_NOTE_NAME
};
static_assert(sizeof(VERSION_NOTE_HEADER) == 16, "a note head is 16 bytes");
