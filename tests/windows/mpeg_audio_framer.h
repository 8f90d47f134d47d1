// CMpegAudioFramer: regroups an MPEG-1 audio elementary stream that arrives
// cut anywhere (as packet payloads are) into whole frames, one frame per
// result, which is what a decoder that wants every sample to start with a
// frame header needs. A payload's time belongs to the first frame that
// begins in it, as a packet's time stamp does; frames without one of their
// own take the previous frame's time plus its duration.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "wintypes.h"

class CMpegAudioFramer {
 public:
  struct Frame {
    std::vector<BYTE> data;       // the whole frame, header first
    bool bTimeValid = false;      // whether the times below hold
    REFERENCE_TIME rtStart = 0;   // 100-ns units, as the payloads'
    REFERENCE_TIME rtStop = 0;    // start plus the frame's duration
  };

  // The length of the frame whose 4-byte header is at h (0 when h is not
  // a header of a frame this class can size), and its duration.
  static size_t FrameLength(const BYTE* h, REFERENCE_TIME* prtDuration);

  // Appends a payload; pTime is its time, or NULL.
  void Add(const BYTE* pb, size_t cb, const REFERENCE_TIME* pTime);
  // Takes the next whole frame; false while none is complete. Bytes before
  // a frame header (a stream joined mid-frame) are dropped.
  bool Next(Frame* pFrame);
  // Forgets everything (a flush).
  void Reset();

 private:
  struct PendingTime {
    size_t offset;            // where its payload starts in m_pending
    REFERENCE_TIME rtTime;
  };
  // Drops n bytes from the front, moving the pending times along.
  void Drop(size_t n);

  std::vector<BYTE> m_pending;        // bytes not yet framed
  std::deque<PendingTime> m_times;    // the times of payloads in m_pending, in order
  bool m_bNextValid = false;          // whether m_rtNext holds
  REFERENCE_TIME m_rtNext = 0;        // where the next frame starts, by the last one
};
