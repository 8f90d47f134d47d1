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
#include "splitter/seek_state.h"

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

  // A search that found the recording's clocks jump where the timeline did
  // not know of it maps the jump and starts again, this often at most.
  static constexpr LONG kMaxMapRounds = 8;

  // The byte position to restart reading at for time rtTarget on the
  // recording's timeline, in a file of llLength bytes whose duration the
  // parser reported as rtDuration. The search bisects the byte range of the
  // segment that holds the time (the whole file without jumps).
  LONGLONG Find(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength);
  // Maps the jumps between what the timeline knows and the end of the data
  // (llLength bytes), as far as the window at the end shows them: a window
  // whose clock is off its segment's pace. Reads one window when there is
  // none.
  void MapToEnd(LONGLONG llLength);
  // The first trial position alone.
  static LONGLONG FirstTrial(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG llLength);

  // Where the last Find placed its time: its result, whether any window
  // had a time stamp (bPlaced), and the first stamp met from the result on
  // (byte 0, where the timeline starts, is at 0 without one).
  SeekPlace Place() const { return m_place; }

  // Windows read and trials made by the last Find.
  LONG WindowsRead() const { return m_cWindows; }
  LONG Trials() const { return m_cTrials; }
  LONG MapWindows() const { return m_cMapWindows; }

 private:
  // The bisection inside [lo, hi); *pbMapped when a window showed a jump
  // the timeline did not know, which is mapped then (the result is void).
  // Notes the result's time in m_place.
  LONGLONG Bisect(REFERENCE_TIME rtTarget, REFERENCE_TIME rtDuration, LONGLONG lo, LONGLONG hi, bool* pbMapped);
  // Reads the window of up to kWindow bytes at llFrom (below llEnd) and scans it;
  // TRUE with *prtFound when a time stamp was found. *pbOffPace when its
  // clock is not where the timeline puts it (nothing is scanned then).
  BOOL ScanWindow(LONGLONG llFrom, LONGLONG llEnd, REFERENCE_TIME* prtFound, bool* pbOffPace);
  // Reads the window at llFrom; its length.
  LONG ReadWindow(LONGLONG llFrom, LONGLONG llEnd);
  // A window at llOff showed a jump the timeline did not know, and the
  // segment's start llOn was on pace: narrows the jump down by windows and
  // adds its segment. TRUE when one was added.
  bool MapJump(LONGLONG llOn, LONGLONG llOff, LONGLONG llEnd);

  CByteSource* const m_pSource;  // the input; borrowed
  CBaseParser* const m_pParser;  // finds the time stamps; borrowed
  BYTE* const m_pBuffer;         // the window; borrowed
  const LONGLONG m_llNarrowEnough;  // the width that ends the search at its start
  LONG m_cWindows = 0;           // windows read by the last Find
  LONG m_cTrials = 0;            // trial positions examined by the last Find
  LONG m_cMapWindows = 0;        // of the windows, those read to map a jump
  SeekPlace m_place;             // see Place
};
