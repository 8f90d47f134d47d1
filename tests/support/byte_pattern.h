// The byte pattern of the source's tests' files (under Linux and Windows), a
// function of the offset, so that any byte read can be checked against
// where it was read from.
#pragma once

#include <vector>

#include "tests/support/temp_file.h"
#include "wintypes.h"

inline BYTE PatternByte(LONGLONG offset) { return static_cast<BYTE>((offset * 7) ^ (offset >> 9)); }

// cb bytes of the pattern from the offset on.
inline std::vector<BYTE> PatternBytes(LONGLONG offset, LONGLONG cb) {
  std::vector<BYTE> bytes(static_cast<size_t>(cb));
  for (LONGLONG i = 0; i < cb; ++i) bytes[static_cast<size_t>(i)] = PatternByte(offset + i);
  return bytes;
}

// Appends cb more bytes of the pattern, continuing from the file's end.
inline void AppendPattern(qor_test::CTempFile* pFile, LONGLONG cb) {
  pFile->Append(PatternBytes(static_cast<LONGLONG>(pFile->Size()), cb));
}

// Whether the bytes equal the pattern from the offset on.
inline bool MatchesPattern(const BYTE* p, LONGLONG offset, LONG cb) {
  for (LONG i = 0; i < cb; ++i) {
    if (p[i] != PatternByte(offset + i)) return false;
  }
  return true;
}
