// UTF-8 to UTF-16, strictly: a path handed to the loader in UTF-8 is opened
// by its UTF-16 name on Windows, where the 8-bit calls read the bytes in the
// ANSI code page and cannot name most of the world's characters.
#pragma once

#include <string>

// Decodes the null-terminated text into *pOut and returns true when it is
// well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF. Returns false (with *pOut
// unspecified) otherwise, so the caller can take the bytes in another
// encoding instead.
bool DecodeUtf8ToUtf16(const char* text, std::u16string* pOut);
