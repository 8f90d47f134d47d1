// CMuxedOutput: one program stream on a descriptor (standard output) that
// the sinks of several pins write into, each from its own delivery thread.
// It turns a sample's stream time into its PTS, has the muxer pack it and
// writes the bytes, one sample at a time under one lock, so that packs
// never interleave.
//
// PTS: the sample's time plus the seek target (the samples after a seek
// count from it), plus kPtsOffset, so that the short run-up before time 0
// (audio that starts a little before the first picture, the landing before
// a seek's target) keeps a valid, rising PTS. A time that would still come
// out below 0 is written without a PTS.
#pragma once

#include <mutex>

#include "host/program_stream_muxer.h"
#include "wintypes.h"

class CMuxedOutput {
 public:
  // fd is borrowed; it stays open.
  explicit CMuxedOutput(int fd) : m_fd(fd) {}

  // Before the first sample: the streams, in the order the system header
  // lists them; the index to write with, or -1.
  int AddStream(MuxStreamKind kind, const LpcmFormat& lpcm = LpcmFormat());
  // The seek target the samples' times count from.
  void SetTimeOrigin(REFERENCE_TIME rtOrigin);

  // Writes one sample of `stream`. 0, or the errno value of the failed
  // write (EPIPE once the reader has gone; every later call gives it too).
  int Write(int stream, const BYTE* p, size_t cb, bool bHasTime, REFERENCE_TIME rtTime);
  // Writes the program end code (once, if anything was written); 0 or errno.
  int Finish();

  // The PTS, in 90 kHz ticks, of a sample stamped rt with the origin
  // `rtOrigin`; false when it would be negative.
  static bool ToPts(REFERENCE_TIME rt, REFERENCE_TIME rtOrigin, int64_t* pPts);
  static constexpr REFERENCE_TIME kPtsOffset = 10000000;  // 1 s

 private:
  int WriteLocked(const std::vector<uint8_t>& bytes);

  const int m_fd;                      // where the stream goes
  std::mutex m_lock;                   // one sample at a time; guards everything below
  CProgramStreamMuxer m_muxer;         // builds the packs
  REFERENCE_TIME m_rtOrigin = 0;       // see SetTimeOrigin
  bool m_bWritten = false;             // a pack went out
  bool m_bFinished = false;            // the end code went out
  int m_error = 0;                     // the first write error, sticky
  std::vector<uint8_t> m_buffer;       // the packs of one sample
};
