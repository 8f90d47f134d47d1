/*
 * Interleaves the samples of several streams by time into one program stream. Write copies a
 * sample into its stream's queue under a key that never falls within that stream; DrainLocked then
 * takes the lowest key among the queue fronts, has that sample packed and passes the bytes to the
 * output buffer. Functions ending in Locked need the caller to hold m_lock. The first write error
 * sticks and stops further packing.
 */
#include "host/formats/muxed_output.h"

#include <algorithm>

#include "host/common/monotonic_clock.h"

int CMuxedOutput::AddStream(MuxStreamKind kind, const LpcmFormat& lpcm, int substreamId) {
  std::lock_guard<std::mutex> hold(m_lock);
  const int stream = m_muxer.AddStream(kind, lpcm, substreamId);
  if (stream >= 0) {
    m_streams.resize(static_cast<size_t>(stream) + 1);
    m_streams[static_cast<size_t>(stream)].bSparse = kind == MUX_SUBPICTURE;
  }
  return stream;
}

void CMuxedOutput::SetTimeOrigin(REFERENCE_TIME rtOrigin) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_rtOrigin = rtOrigin;
}

bool CMuxedOutput::ToPts(REFERENCE_TIME rt, REFERENCE_TIME rtOrigin, int64_t* pPts) {
  REFERENCE_TIME t = 0;
  if (__builtin_add_overflow(rt, rtOrigin, &t)) return false;
  // The filter made each time from a PTS difference d as d x 10^7 / 90000,
  // truncated toward zero; t x 9 / 1000 rounded away from zero gives d back
  // exactly. The offset is a whole number of ticks.
  int64_t ticks = t / 1000 * 9;
  // Dividing before multiplying keeps large times from overflowing. One tick arrives as t = 111:
  // rest is 999, so the whole part adds 0 and the rounding adds 1; -111 gives -1 the same way.
  int64_t rest = t % 1000 * 9;  // -9000 < rest < 9000
  ticks += rest / 1000;
  rest %= 1000;
  ticks += rest > 0 ? 1 : rest < 0 ? -1 : 0;
  ticks += kPtsOffset / 10000000 * 90000;
  // A sum of exactly -1 s lands on tick 0 and is still valid.
  if (ticks < 0) return false;
  *pPts = ticks & ((int64_t{1} << 33) - 1);
  return true;
}

int CMuxedOutput::NoteLocked(int err) {
  if (m_error == 0 && err != 0) {
    m_error = err;
    m_errorSeen.store(err);
  }
  return m_error;
}

int CMuxedOutput::WriteLocked(const std::vector<uint8_t>& bytes) {
  if (m_error != 0) return m_error;
  const LONGLONG nowMs = MonotonicMs();
  int err = m_out.Append(bytes.data(), bytes.size(), nowMs);
  if (err == 0) err = m_out.FlushIfOlder(nowMs, COutputBuffer::kPipeMaxAgeMs);
  if (!bytes.empty()) m_bWritten = true;
  return NoteLocked(err);
}

int CMuxedOutput::DrainLocked(bool bForce) {
  int64_t newest = -1;
  for (const StreamQueue& q : m_streams) newest = std::max(newest, q.latestKey);
  while (m_error == 0) {
    // The stream whose next sample comes first.
    size_t next = m_streams.size();
    for (size_t i = 0; i < m_streams.size(); ++i) {
      if (m_streams[i].pending.empty()) continue;
      // The strict comparison gives equal keys to the stream with the lower index.
      if (next == m_streams.size() || m_streams[i].pending.front().key < m_streams[next].pending.front().key) next = i;
    }
    if (next == m_streams.size()) break;
    const Pending& head = m_streams[next].pending.front();
    // Does another stream still owe a sample from before it?
    bool bWait = false;
    for (size_t i = 0; i < m_streams.size() && !bWait; ++i) {
      const StreamQueue& q = m_streams[i];
      // A stream with a queued sample holds nothing up: its front is no earlier than the chosen
      // head.
      if (i == next || q.bSparse || !q.pending.empty()) continue;
      if (!q.bSeen) {
        bWait = m_cbQueued < kStartupBytes;
      } else {
        bWait = q.latestKey < head.key && q.latestKey >= newest - kActiveSpan;
      }
    }
    if (bWait && !bForce && m_cbQueued < kMaxQueuedBytes) break;
    m_buffer.clear();
    m_muxer.AddSample(static_cast<int>(next), head.bytes.data(), head.bytes.size(), head.bPts, head.pts, &m_buffer);
    // head refers into the queue, so its size is read before pop_front destroys it.
    m_cbQueued -= head.bytes.size();
    m_streams[next].pending.pop_front();
    WriteLocked(m_buffer);
  }
  return m_error;
}

int CMuxedOutput::Write(int stream, const BYTE* p, size_t cb, bool bHasTime, REFERENCE_TIME rtTime) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_error != 0) return m_error;
  if (stream < 0 || static_cast<size_t>(stream) >= m_streams.size()) return 0;
  StreamQueue& q = m_streams[static_cast<size_t>(stream)];
  Pending pending;
  pending.bytes.assign(p, p + cb);
  pending.pts = 0;
  pending.bPts = bHasTime && ToPts(rtTime, m_rtOrigin, &pending.pts);
  // Pictures come in decode order, their PTS not always rising: a sample
  // takes its place after the stream's highest PTS so far.
  pending.key = pending.bPts ? std::max(q.latestKey, pending.pts) : q.latestKey;
  // PTS 3000, 9000, 6000 give keys 3000, 9000, 9000, while the muxer still gets each PTS
  // unchanged. A sample without a PTS repeats the last key, or -1 at the start, which sorts first.
  q.latestKey = pending.key;
  q.bSeen = true;
  m_cbQueued += cb;
  q.pending.push_back(std::move(pending));
  return DrainLocked(false);
}

int CMuxedOutput::Finish() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bFinished) return m_error;
  DrainLocked(true);
  if (!m_bWritten) return m_error;
  m_bFinished = true;
  m_buffer.clear();
  m_muxer.End(&m_buffer);
  if (WriteLocked(m_buffer) != 0) return m_error;
  // WriteLocked may leave the end code in the buffer, so a full flush follows.
  return NoteLocked(m_out.Flush());
}

int CMuxedOutput::Flush(LONGLONG nowMs, bool bAll) {
  std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
  // m_error is guarded by the lock, so without it only the atomic copy may be read.
  if (!hold.owns_lock() || m_error != 0) return m_errorSeen.load();
  return NoteLocked(bAll ? m_out.Flush() : m_out.FlushIfOlder(nowMs, COutputBuffer::kPipeMaxAgeMs));
}
