/*
 * Reads on from where the last call stopped, walks the PES packets and keeps the greatest distance
 * from the first PTS. The state lives across calls, so one object must stay with one file.
 */
#include "host/time_stamp_span.h"

#include <algorithm>

#include "host/pes_walk.h"

namespace {

constexpr uint64_t kPtsModulo = uint64_t{1} << 33;
constexpr size_t kReadBytes = 65536;

}  // namespace

bool CTimeStampSpan::Update(const CRecordingFile& file, LONGLONG limit) {
  uint8_t buffer[kReadBytes];
  while (m_cbRead < limit) {
    const size_t cb = static_cast<size_t>(std::min<LONGLONG>(limit - m_cbRead, kReadBytes));
    const LONGLONG got = file.ReadAt(m_cbRead, buffer, cb);
    if (got < 0) return false;
    // The end of the file for now; a later call resumes here.
    if (got == 0) break;
    m_cbRead += got;
    m_pending.insert(m_pending.end(), buffer, buffer + got);
    const size_t walked = WalkPesPackets(m_pending.data(), m_pending.size(), [this](const PesPacketView& packet) {
      if (!packet.hasPts) return true;
      if (!m_bHaveFirst) {
        m_bHaveFirst = true;
        m_first = packet.pts;
      }
      // Later than the first, modulo 33 bits; one earlier (an audio packet
      // stamped before the first video one) counts as no time.
      const uint64_t ahead = (packet.pts - m_first) & (kPtsModulo - 1);
      // First 1000, then 900 gives 2^33 - 100, over half the range, so it is ignored; first 2^33 -
      // 10, then 20 gives 30.
      if (ahead < kPtsModulo / 2) m_span = std::max(m_span, static_cast<int64_t>(ahead));
      return true;
    });
    // The unwalked tail stays to be joined with the next read.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(walked));
  }
  return true;
}
