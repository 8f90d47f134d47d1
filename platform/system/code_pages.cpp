// Windows-1252 <-> wide text.
#include "code_pages.h"

#include <cstring>
#include <cwchar>

namespace {

// 0x80-0x9F of Windows-1252; 0 marks the five unassigned bytes, which map
// to the same code point as in ISO 8859-1.
constexpr WCHAR kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

WCHAR ByteToWide(unsigned char b) {
  // Byte 0x80 gives 0x20AC from the table, while 0x81 finds a 0 there and falls through to code
  // point 0x81.
  if (b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80] != 0) return kHighControls[b - 0x80];
  return static_cast<WCHAR>(b);
}

// Returns false when the character has no byte in the code page.
bool WideToByte(WCHAR w, char* out) {
  if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
    *out = static_cast<char>(w);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    // An unassigned slot stands for its own code point, so 0x81 matches at i = 1 and survives a
    // round trip. Code point 0x80 matches nothing, because slot 0 holds 0x20AC.
    WCHAR mapped = kHighControls[i] != 0 ? kHighControls[i] : static_cast<WCHAR>(0x80 + i);
    if (mapped == w) {
      *out = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

bool KnownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_1252; }

}  // namespace

extern "C" {

INT MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, INT cbMultiByte, LPWSTR lpWideCharStr,
                        INT cchWideChar) {
  if (!KnownCodePage(CodePage) || lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0) return 0;
  // A negative length means a terminated string whose terminator is converted too: "abc" with -1
  // counts 4. With an explicit length the output is terminated only if the input range includes
  // the zero.
  size_t count = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  // A size query returns before the output pointer is looked at, so that may be null.
  if (cchWideChar == 0) return static_cast<INT>(count);
  if (lpWideCharStr == nullptr || count > static_cast<size_t>(cchWideChar)) return 0;
  for (size_t i = 0; i < count; ++i) lpWideCharStr[i] = ByteToWide(static_cast<unsigned char>(lpMultiByteStr[i]));
  return static_cast<INT>(count);
}

INT WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, INT cchWideChar, LPSTR lpMultiByteStr,
                        INT cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  if (!KnownCodePage(CodePage) || lpWideCharStr == nullptr || cchWideChar == 0 || cbMultiByte < 0) return 0;
  size_t count = cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  // One wide character gives one byte, so count serves as both lengths. A buffer that is too small
  // fails before anything is written. A size query skips this test but still runs the loop, so
  // lpUsedDefaultChar is set for it as well.
  if (cbMultiByte != 0 && (lpMultiByteStr == nullptr || count > static_cast<size_t>(cbMultiByte))) return 0;
  char fallback = lpDefaultChar ? *lpDefaultChar : '?';
  for (size_t i = 0; i < count; ++i) {
    char b;
    if (!WideToByte(lpWideCharStr[i], &b)) {
      b = fallback;
      if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
    }
    if (cbMultiByte != 0) lpMultiByteStr[i] = b;
  }
  return static_cast<INT>(count);
}
}
