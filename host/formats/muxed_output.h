// CMuxedOutput: one program stream on a descriptor (standard output) that
// the sinks of several pins write into, each from its own delivery thread.
// It turns a sample's stream time into its PTS, puts the samples of all
// pins in time order, has the muxer pack them and writes the bytes, under
// one lock, so that packs never interleave.
//
// Time order: each pin's delivery thread runs at its own pace, so one pin's
// samples may arrive seconds (of stream) ahead of another's. A sample waits
// until every other stream has delivered up to its time, except streams
// that are sparse by nature (subtitles), streams that lag more than
// kActiveSpan behind the newest (a stream that ended or pauses), and
// streams that have not begun while less than kStartupBytes wait; past
// kMaxQueuedBytes the oldest goes out regardless. Finish writes the rest.
//
// PTS: the sample's time plus the seek target (the samples after a seek
// count from it), plus kPtsOffset, so that the short run-up before time 0
// (audio that starts a little before the first picture, the landing before
// a seek's target) keeps a valid, rising PTS. A time that would still come
// out below 0 is written without a PTS.
//
// Bytes: written as each sample's packs are made, or, with a buffer,
// gathered (COutputBuffer) and written when it is full, once its oldest
// byte has waited COutputBuffer::kPipeMaxAgeMs, when the host flushes (the
// reader waits at the live edge) and at Finish.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "host/common/output_buffer.h"
#include "host/formats/program_stream_muxer.h"
#include "wintypes.h"

class CMuxedOutput {
 public:
  // fd is borrowed; it stays open. cbBuffer bytes are gathered before a
  // write (0: none, every sample's packs go out at once).
  explicit CMuxedOutput(int fd, size_t cbBuffer = 0) : m_out(cbBuffer) { m_out.SetFd(fd); }

  // Before the first sample: the streams, in the order the system header
  // lists them; the index to write with, or -1.
  int AddStream(MuxStreamKind kind, const LpcmFormat& lpcm = LpcmFormat(), int substreamId = -1);
  // The seek target the samples' times count from.
  void SetTimeOrigin(REFERENCE_TIME rtOrigin);

  // Takes one sample of `stream` and writes what its turn allows. 0, or the
  // errno value of a failed write (EPIPE once the reader has gone; every
  // later call gives it too).
  int Write(int stream, const BYTE* p, size_t cb, bool bHasTime, REFERENCE_TIME rtTime);
  // Writes everything still waiting and the program end code (once, if
  // anything was written); 0 or errno.
  int Finish();
  // Writes what the buffer holds: all of it with bAll (the reader waits at
  // the live edge), else once its oldest byte has waited long enough at
  // nowMs (MonotonicMs). Never waits for a pin's thread: while one writes,
  // the call does nothing and the next one catches up. 0 or errno.
  int Flush(LONGLONG nowMs, bool bAll);
  // The first write error (EPIPE: the reader has gone), or 0; readable while
  // a write blocks.
  int Error() const { return m_errorSeen.load(); }

  // The PTS, in 90 kHz ticks, of a sample stamped rt with the origin
  // `rtOrigin`; false when it would be negative.
  static bool ToPts(REFERENCE_TIME rt, REFERENCE_TIME rtOrigin, int64_t* pPts);
  static constexpr REFERENCE_TIME kPtsOffset = 10000000;  // 1 s

  // The muxer's: a stream it leaves out of its SCR is not waited for here.
  static constexpr int64_t kActiveSpan = CProgramStreamMuxer::kActiveSpanTicks;
  static constexpr size_t kStartupBytes = size_t{4} << 20;
  static constexpr size_t kMaxQueuedBytes = size_t{8} << 20;

 private:
  struct Pending {
    std::vector<uint8_t> bytes;  // a copy: the filter's buffer goes back to it
    bool bPts;                   // carries a PTS
    int64_t pts;                 // 90 kHz ticks
    int64_t key;                 // its place in time: the stream's highest PTS so far
  };
  struct StreamQueue {
    std::deque<Pending> pending;  // waiting for their turn
    bool bSparse = false;         // subtitles: nobody waits for them
    bool bSeen = false;           // a sample has arrived
    int64_t latestKey = -1;       // the highest key that arrived
  };

  // Writes the samples whose turn has come (all of them with bForce).
  int DrainLocked(bool bForce);
  int WriteLocked(const std::vector<uint8_t>& bytes);
  // Keeps the result of a write of m_out; returns it.
  int NoteLocked(int err);

  std::mutex m_lock;                    // one writer at a time; guards everything below
  COutputBuffer m_out;                  // the bytes on their way to the descriptor
  CProgramStreamMuxer m_muxer;          // builds the packs
  std::vector<StreamQueue> m_streams;   // per stream, as the muxer numbers them
  size_t m_cbQueued = 0;                // bytes waiting in all queues
  REFERENCE_TIME m_rtOrigin = 0;        // see SetTimeOrigin
  bool m_bWritten = false;              // a pack went out
  bool m_bFinished = false;             // the end code went out
  int m_error = 0;                      // the first write error, sticky
  std::atomic<int> m_errorSeen{0};      // m_error, for Error
  std::vector<uint8_t> m_buffer;        // the packs of one sample
};
