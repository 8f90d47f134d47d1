// CPullRun: the arithmetic of one run of the pull reader, as plain logic that
// the worker thread asks once per cycle and tests drive with lengths and
// times of their own: where the next read starts and how long it is, when
// the worker waits instead, and where a jump moves the run.
//
// While the input grows by a buffer or more between two looks at its length,
// the run reads whole buffers, aligned as the reader asks. At the live edge,
// where less than a buffer lies ahead, the bytes that are there are read at
// once when the input did not grow since the last look (a finished
// recording, or a writer that has paused: its very last byte comes without
// delay), and otherwise once they have waited kEdgeDelayMs (a writer in the
// middle of a buffer is given the time to complete it, and a slow recording,
// a radio stream of 16 KB/s, say, still plays within a fraction of a
// second); nothing is read while nothing lies ahead. Reading
// always continues exactly after the last byte read: a short read leaves the
// position unaligned, and the next read then ends on an aligned boundary so
// that the reads after it are aligned again.
//
// Positions here are bytes; the reader's samples carry them multiplied by
// CShiftPullPin::kUnitsPerByte.
#pragma once

#include "platform.h"

class CPullRun {
 public:
  // Milliseconds between two looks at the length while nothing is to be read.
  static constexpr DWORD kPollMs = 100;
  // How long bytes at the live edge (less than a buffer) of an input that is
  // growing wait before they are read as they are: long enough that a writer
  // appending a buffer's worth in a few pieces is read in whole buffers,
  // short enough for a player following a slow recording.
  static constexpr DWORD kEdgeDelayMs = 40;

  // The next read.
  struct Read {
    LONGLONG llStart = 0;         // first byte
    LONG cb = 0;                  // bytes, at most a buffer
    bool bAligned = false;        // start and length are multiples of the alignment
    bool bDiscontinuity = false;  // the first read of the run or after a jump
  };

  // A run from byte llStart (moved down to the alignment) with buffers of
  // cbBuffer bytes and the reader's alignment lAlign (a power of two; the
  // buffer size is a multiple of it).
  CPullRun(LONGLONG llStart, LONG cbBuffer, LONG lAlign);

  // What to do with the input llLength bytes long at time dwNowMs (any
  // monotonic milliseconds): true with the next read, or false with how
  // long to wait before asking again.
  [[nodiscard]] bool Next(LONGLONG llLength, DWORD dwNowMs, Read* pRead, DWORD* pdwWaitMs);
  // The buffer for the read Next gave has room for only cbRoom (> 0) bytes
  // (the free end of a buffer a short read began): the read is cut to it.
  void FitTo(Read* pRead, LONG cbRoom) const;
  // The read Next gave delivered cbRead bytes (fewer when the input ended
  // sooner than its length said); the run continues after them.
  void Done(const Read& read, LONG cbRead);
  // A jump: the next read starts at byte llPosition (moved down to the
  // alignment) and is a discontinuity. The run start stays where it was.
  void RestartAt(LONGLONG llPosition);

  // Where the run started, on the alignment; sample times count from it.
  LONGLONG RunStart() const { return m_llRunStart; }
  // Just past the last byte read.
  LONGLONG Position() const { return m_llPosition; }
  // Whether the last Next found nothing at all to read.
  bool AtEnd() const { return m_bAtEnd; }

  // x rounded down / up to a multiple of the power of two lAlign (>= 1); the
  // mask is a 32-bit value sign-extended, as aligned readers compute it.
  static LONGLONG AlignDown(LONGLONG x, LONG lAlign);
  static LONGLONG AlignUp(LONGLONG x, LONG lAlign);

 private:
  const LONG m_cbBuffer;          // bytes of one buffer
  const LONG m_lAlign;            // the reader's alignment
  const LONGLONG m_llRunStart;    // the run's first byte
  LONGLONG m_llPosition;          // the next byte to read
  bool m_bDiscontinuity = true;   // the next read starts a new run of bytes
  bool m_bEdgeSeen = false;       // bytes lie ahead at the live edge since m_dwEdgeSince
  DWORD m_dwEdgeSince = 0;        // when those bytes were first seen
  bool m_bAtEnd = false;          // nothing lay ahead at the last look
  LONGLONG m_llLastLength = -1;   // the input's length at the last look; -1 before the first
};
