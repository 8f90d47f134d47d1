#include "host/entry_point_finder.h"

#include "host/audio_frame_header.h"

namespace {

// Enough to read any header the finder checks (a byte-swapped AC-3 header
// needs six bytes).
constexpr size_t kKeepBytes = 6;

bool IsStartCode(const std::vector<uint8_t>& b, size_t i, uint8_t code) {
  return i + 4 <= b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code;
}

// Whether bytes [0, end) of the sample hold a picture start code, whose
// picture the sample's time stamp then belongs to.
bool HasPictureStart(const uint8_t* p, size_t end) {
  for (size_t i = 0; i + 4 <= end; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0x00) return true;
  }
  return false;
}

}  // namespace

long CEntryPointFinder::Find(const std::vector<uint8_t>& b) const {
  const size_t n = b.size();
  for (size_t i = 0; i < n; ++i) {
    switch (m_kind) {
      case ENTRY_VIDEO_SEQUENCE:
        if (IsStartCode(b, i, 0xB3)) return static_cast<long>(i);
        break;
      case ENTRY_AC3_FRAME: {
        const size_t frame = audio_frame_header::Ac3FrameBytes(&b[i], n - i);
        if (frame == 0) break;
        // The next frame, where it lies within reach, must start with the
        // same sync bytes.
        if (i + frame + 2 <= n && (b[i + frame] != b[i] || b[i + frame + 1] != b[i + 1])) break;
        return static_cast<long>(i);
      }
      case ENTRY_MPEG_AUDIO_FRAME: {
        const size_t frame = audio_frame_header::MpegAudioFrameBytes(&b[i], n - i);
        if (frame == 0) break;
        if (i + frame + 4 <= n) {
          // Same version, layer and sampling frequency in the next header.
          const size_t next = audio_frame_header::MpegAudioFrameBytes(&b[i + frame], n - i - frame);
          if (next == 0 || (b[i + frame + 1] & 0xFE) != (b[i + 1] & 0xFE) ||
              (b[i + frame + 2] & 0x0C) != (b[i + 2] & 0x0C)) {
            break;
          }
        }
        return static_cast<long>(i);
      }
      case ENTRY_ANY:
      case ENTRY_TIMED_SAMPLE:
        return 0;
    }
  }
  return -1;
}

EntryCut CEntryPointFinder::Next(const uint8_t* p, size_t cb, bool bHasTime) {
  EntryCut cut;
  if (!m_bArmed) {
    cut.found = true;
    return cut;
  }
  if (m_kind == ENTRY_TIMED_SAMPLE) {
    cut.found = bHasTime;
    m_bArmed = !bHasTime;
    return cut;
  }
  std::vector<uint8_t> bytes(m_kept);
  bytes.insert(bytes.end(), p, p + cb);
  const long at = Find(bytes);
  if (at < 0) {
    const size_t keep = bytes.size() < kKeepBytes ? bytes.size() : kKeepBytes;
    m_kept.assign(bytes.end() - static_cast<long>(keep), bytes.end());
    return cut;
  }
  cut.found = true;
  const size_t start = static_cast<size_t>(at);
  if (start < m_kept.size()) {
    cut.prefix.assign(m_kept.begin() + at, m_kept.end());
    cut.offset = 0;
    // An audio time stamp belongs to the first frame that starts in the
    // packet, which is the next one; a video one to the first picture,
    // which follows the sequence header.
    cut.keepTime = m_kind == ENTRY_VIDEO_SEQUENCE;
  } else {
    cut.offset = start - m_kept.size();
    cut.keepTime = m_kind != ENTRY_VIDEO_SEQUENCE || !HasPictureStart(p, cut.offset);
  }
  m_kept.clear();
  m_bArmed = false;
  return cut;
}
