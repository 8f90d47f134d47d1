#include "tests/windows/mpeg_audio_framer.h"

namespace {

// kbit/s by layer (I, II, III) and bitrate index; 0 is free format, which
// has no length to read from the header.
const int kBitRates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
const int kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

size_t CMpegAudioFramer::FrameLength(const BYTE* h, REFERENCE_TIME* prtDuration) {
  // syncword[12] ID layer[2] protection_bit | bitrate_index[4]
  // sampling_frequency[2] padding_bit private_bit | ...; MPEG-1 only (ID 1)
  if (h[0] != 0xFF || (h[1] & 0xF8) != 0xF8) return 0;
  const int layerBits = (h[1] >> 1) & 3;
  const int bitrateIndex = h[2] >> 4;
  const int sampling = (h[2] >> 2) & 3;
  if (layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || sampling == 3) return 0;
  const int layer = 4 - layerBits;
  const int bps = kBitRates[layer - 1][bitrateIndex] * 1000;
  const int rate = kSampleRates[sampling];
  const int padding = (h[2] >> 1) & 1;
  const int samples = layer == 1 ? 384 : 1152;
  if (prtDuration) *prtDuration = REFERENCE_TIME(samples) * 10000000 / rate;
  return layer == 1 ? size_t((12 * bps / rate + padding) * 4) : size_t(144 * bps / rate + padding);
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
