// Conversion between 8-bit text and wide text. The system's 8-bit code page
// (CP_ACP) is Windows-1252, as on a U.S. English Windows.
#pragma once

#include "wintypes.h"

#define CP_ACP 0
#define CP_1252 1252

extern "C" {
// The SDK's contracts: a length of -1 means zero-terminated (the terminator
// is converted and counted); an output size of 0 asks for the size needed;
// 0 is returned on failure (unknown code page, output too small).
INT MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, INT cbMultiByte,
                        LPWSTR lpWideCharStr, INT cchWideChar);
INT WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, INT cchWideChar,
                        LPSTR lpMultiByteStr, INT cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
}
