#include "tests/windows/mpeg_audio_framer.h"

#include "mpeg/mpeg_audio_header.h"

size_t CMpegAudioFramer::FrameLength(const BYTE* h, REFERENCE_TIME* prtDuration) {
  // MPEG-1 only, and frames that state their length (no free format).
  mpeg::MpegAudioFrameHeader header;
  if (!mpeg::ReadMpegAudioFrameHeader(h, mpeg::kMpegAudioHeaderBytes, &header) ||
      header.version != mpeg::MPEG_AUDIO_VERSION_1 || header.frameBytes == 0) {
    return 0;
  }
  if (prtDuration) *prtDuration = REFERENCE_TIME(header.samplesPerFrame) * 10000000 / header.sampleRate;
  return header.frameBytes;
}

void CMpegAudioFramer::Add(const BYTE* pb, size_t cb, const REFERENCE_TIME* pTime) {
  if (cb == 0) return;
  if (pTime) m_times.push_back(PendingTime{m_pending.size(), *pTime});
  m_pending.insert(m_pending.end(), pb, pb + cb);
}

bool CMpegAudioFramer::Next(Frame* pFrame) {
  for (;;) {
    if (m_pending.size() < 4) return false;
    REFERENCE_TIME rtDuration = 0;
    const size_t cb = FrameLength(m_pending.data(), &rtDuration);
    if (cb == 0) {
      Drop(1);  // not at a header yet
      continue;
    }
    if (m_pending.size() < cb) return false;
    // The last payload that started at or before this frame's first byte
    // and has not given its time to an earlier frame gives it to this one.
    bool bOwnTime = false;
    REFERENCE_TIME rtOwn = 0;
    while (!m_times.empty() && m_times.front().offset == 0) {
      bOwnTime = true;
      rtOwn = m_times.front().rtTime;
      m_times.pop_front();
    }
    if (bOwnTime) {
      m_bNextValid = true;
      m_rtNext = rtOwn;
    }
    pFrame->data.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(cb));
    pFrame->bTimeValid = m_bNextValid;
    pFrame->rtStart = m_rtNext;
    pFrame->rtStop = m_rtNext + rtDuration;
    m_rtNext += rtDuration;
    Drop(cb);
    return true;
  }
}

void CMpegAudioFramer::Drop(size_t n) {
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
  // A payload that started inside the dropped bytes now starts at the front:
  // its time goes to the next frame that begins.
  for (PendingTime& t : m_times) t.offset = t.offset > n ? t.offset - n : 0;
}

void CMpegAudioFramer::Reset() {
  m_pending.clear();
  m_times.clear();
  m_bNextValid = false;
  m_rtNext = 0;
}
