// CTimeStampSpan: how much of the recording's time the start of a growing
// file covers, read by the host itself (its own PES walk): the 90 kHz ticks
// from the first PTS met to the latest one, over every stream.
//
// The host waits for the filter's probe window to fill before it connects,
// so that every stream of the recording's start gets a pin. At a low bit
// rate (a radio recording at 128 kb/s takes 16 s for 256 KiB) that wait is
// long; once the file holds a few seconds of the recording the streams of
// its start have all shown themselves, and the wait can end.
#pragma once

#include <cstdint>
#include <vector>

#include "host/recording_file.h"

class CTimeStampSpan {
 public:
  // Walks the bytes the file holds now beyond those walked before, up to
  // `limit` bytes from its start. False when the file cannot be read.
  bool Update(const CRecordingFile& file, LONGLONG limit);
  // Ticks from the first PTS to the latest; 0 before two.
  int64_t SpanTicks() const { return m_span; }

 private:
  std::vector<uint8_t> m_pending;  // read but not walked yet: the start of a packet still incomplete
  LONGLONG m_cbRead = 0;           // bytes of the file read so far
  bool m_bHaveFirst = false;       // m_first holds the first PTS
  uint64_t m_first = 0;            // the first PTS met, 33 bits
  int64_t m_span = 0;              // see SpanTicks
};
