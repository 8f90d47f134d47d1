// CLastTimeStampSearch: the last time stamp near the end of an input that
// has no index, as the seek search reads time stamps (the parser's
// FindTimeStamp over windows of the file): the last window of the data is
// scanned to its end, and when it holds none, the window before it, up to
// kMaxWindows. Plain synchronous logic over a byte source, so that tests
// drive it without a filter around it.
#pragma once

#include "parser/base_parser.h"
#include "parser/byte_source.h"

class CLastTimeStampSearch {
 public:
  static constexpr LONG kWindow = 65536;
  // 1 MiB: far more than the gap between two video time stamps.
  static constexpr LONG kMaxWindows = 16;
  // Successive windows share this much, so that a packet the boundary cuts
  // (a DVD pack is 2 KiB) is whole in the earlier one.
  static constexpr LONG kOverlap = 4096;

  // pBuffer: kWindow bytes of the caller's. Everything is borrowed.
  CLastTimeStampSearch(CByteSource* pSource, CBaseParser* pParser, BYTE* pBuffer)
      : m_pSource(pSource), m_pParser(pParser), m_pBuffer(pBuffer) {}

  // In an input of llLength bytes: TRUE with the time (on the recording's
  // timeline) and the offset just past the packet that carried it, FALSE
  // when the windows hold none.
  BOOL Find(LONGLONG llLength, REFERENCE_TIME* prtLast, LONGLONG* pllAt);

 private:
  // The last time stamp of the window [llFrom, llFrom + cb).
  BOOL ScanWindow(LONGLONG llFrom, LONG cb, REFERENCE_TIME* prtLast, LONGLONG* pllAt);

  CByteSource* const m_pSource;  // the input; borrowed
  CBaseParser* const m_pParser;  // finds the time stamps; borrowed
  BYTE* const m_pBuffer;         // the window; borrowed
};
