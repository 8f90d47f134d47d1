#include "host/muxed_output.h"

#include "host/fd_write.h"

int CMuxedOutput::AddStream(MuxStreamKind kind, const LpcmFormat& lpcm) {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_muxer.AddStream(kind, lpcm);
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
  // Splitting t into thousands and remainder avoids the overflow that t * 9 could cause. For d = 1
  // the time is 111: 111 * 9 = 999, whose quotient 0 is rounded up to 1, and the offset makes it
  // 90001.
  int64_t rest = t % 1000 * 9;  // -9000 < rest < 9000
  ticks += rest / 1000;
  rest %= 1000;
  ticks += rest > 0 ? 1 : rest < 0 ? -1 : 0;
  ticks += kPtsOffset / 10000000 * 90000;
  if (ticks < 0) return false;
  *pPts = ticks & ((int64_t{1} << 33) - 1);
  return true;
}

int CMuxedOutput::WriteLocked(const std::vector<uint8_t>& bytes) {
  if (m_error != 0) return m_error;
  m_error = WriteAllToFd(m_fd, bytes.data(), bytes.size());
  if (!bytes.empty()) m_bWritten = true;
  return m_error;
}

int CMuxedOutput::Write(int stream, const BYTE* p, size_t cb, bool bHasTime, REFERENCE_TIME rtTime) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_error != 0) return m_error;
  int64_t pts = 0;
  const bool bPts = bHasTime && ToPts(rtTime, m_rtOrigin, &pts);
  m_buffer.clear();
  m_muxer.AddSample(stream, p, cb, bPts, pts, &m_buffer);
  return WriteLocked(m_buffer);
}

int CMuxedOutput::Finish() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bFinished || !m_bWritten) return m_error;
  m_bFinished = true;
  m_buffer.clear();
  m_muxer.End(&m_buffer);
  return WriteLocked(m_buffer);
}
