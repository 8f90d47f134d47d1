// CSeekSearch: turns a time into a byte position of a program stream that
// has no index, by bisection over windows of the file. Each trial reads a
// window at a trial position and asks the parser for the first video (or
// subpicture; without video, audio) time stamp in it; the interval halves
// until a position is found whose time stamp lies 0.5 to 0.75 s before the
// requested time, or the interval is at most 128 KiB wide (one pack when the
// search goes by audio).
//
// Plain synchronous logic over a byte source, so that tests and benchmarks
// drive it without a filter around it.
#pragma once

#include "parser/base_parser.h"
#include "parser/byte_source.h"

class CSeekSearch {
 public:
  // Bytes read per window.
  static constexpr LONG kWindow = 65536;
  // An interval this narrow (or narrower) ends the search at its start.
  static constexpr LONGLONG kNarrowEnough = 131072;
  // The same for an input without video, whose search goes by audio time
  // stamps: 128 KiB of audio alone are seconds, so the search narrows down to
  // one pack, a fraction of the band.
  static constexpr LONGLONG kNarrowEnoughForAudio = 2048;
  // The search aims this far before the requested time...
  static constexpr REFERENCE_TIME kLead = 5000000;
  // ...and accepts a time stamp up to this much earlier still.
  static constexpr REFERENCE_TIME kBand = 2500000;
  // Requests earlier than this restart at byte 0 without a search; the
  // first trial aims this far before the requested time.
  static constexpr REFERENCE_TIME kNoSearchBelow = 7500000;

  // pBuffer: kWindow bytes of the caller's. Everything is borrowed.
  CSeekSearch(CByteSource* pSource, CBaseParser* pParser, BYTE* pBuffer, LONGLONG llNarrowEnough = kNarrowEnough)
      : m_pSource(pSource), m_pParser(pParser), m_pBuffer(pBuffer), m_llNarrowEnough(llNarrowEnough) {}

  // The byte position to restart reading at for time rtTarget, in a file of
  // llLength bytes whose duration the parser reported as rtDuration.
  LONGLONG Find(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength);
  // The first trial position alone.
  static LONGLONG FirstTrial(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength);

  // Windows read and trials made by the last Find.
  LONG WindowsRead() const { return m_cWindows; }
  LONG Trials() const { return m_cTrials; }

 private:
  // Reads the window of up to kWindow bytes at llFrom (below llEnd) and scans it;
  // TRUE with *prtFound when a time stamp was found.
  BOOL ScanWindow(LONGLONG llFrom, LONGLONG llEnd, REFERENCE_TIME* prtFound);

  CByteSource* const m_pSource;  // the input; borrowed
  CBaseParser* const m_pParser;  // finds the time stamps; borrowed
  BYTE* const m_pBuffer;         // the window; borrowed
  const LONGLONG m_llNarrowEnough;  // the width that ends the search at its start
  LONG m_cWindows = 0;           // windows read by the last Find
  LONG m_cTrials = 0;            // trial positions examined by the last Find
};
