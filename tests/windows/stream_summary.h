// StreamSummary: what one output pin delivered, reduced to a line of text
// that both builds write alike: the pin's name and media type (with a hash
// of its format block), and its samples' count, bytes, flags and times
// (with hashes of the bytes and of the times). The Linux build checks its
// outputs against the committed reference (reference/*.txt) and the Windows
// build, under Wine, against the same lines, so the two cannot drift apart.
//
// Hashes are FNV-1a 64: h = 0xcbf29ce484222325, per byte
// h = (h ^ byte) * 0x100000001b3 mod 2^64. Times are hashed as the
// little-endian bytes of (GetTime's HRESULT as 32 bits, start, stop as 64
// bits) per sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "am_media_type.h"
#include "wintypes.h"

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
uint64_t Fnv1a64(const void* pv, size_t cb, uint64_t h = kFnvOffset);

struct StreamSummary {
  std::string name;                 // the pin's name (ASCII)
  GUID majortype{};                 // the connection's media type
  GUID subtype{};
  GUID formattype{};
  ULONG cbFormat = 0;               // its format block's length
  uint64_t formatFnv = kFnvOffset;  // and hash
  size_t samples = 0;               // samples counted
  size_t bytes = 0;                 // their bytes, all together
  uint64_t bytesFnv = kFnvOffset;   // hash of those bytes in order
  uint64_t timesFnv = kFnvOffset;   // hash of every sample's times
  size_t syncPoints = 0;            // samples marked as sync points
  size_t discontinuities = 0;       // samples marked as discontinuities
};

// Takes the name (wide, ASCII expected) and the type of the connection.
void SummarizeType(const wchar_t* pszName, const AM_MEDIA_TYPE& mt, StreamSummary* pSummary);
// Adds one sample.
void SummarizeSample(const BYTE* pb, size_t cb, HRESULT hrTime, REFERENCE_TIME rtStart, REFERENCE_TIME rtStop,
                     BOOL bSyncPoint, BOOL bDiscontinuity, StreamSummary* pSummary);
// The summary as one line: "pin <name> type <major> <sub> format <type> <cb>
// <hash> samples <n> bytes <n> <hash> times <hash> sync <n> discontinuity <n>".
std::string FormatSummary(const StreamSummary& summary);

// The lines of a reference file that start with "<scenario> ", without
// that prefix, in file order. Lines starting with '#' are comments. Empty
// when the file cannot be read.
std::vector<std::string> ReadReference(const std::string& path, const std::string& scenario);

