#include "host/formats/entry_point_finder.h"

#include "mpeg/ac3_header.h"
#include "mpeg/dts_header.h"
#include "mpeg/mpeg_audio_header.h"
#include "mpeg/start_code_scan.h"

namespace {

// Enough to read any header the finder checks (a byte-swapped AC-3 header
// needs six bytes, a DTS core header eight up to its frame size).
constexpr size_t kKeepBytes = 6;
constexpr size_t kKeepDtsBytes = mpeg::kDtsFrameSizeBytes;

bool IsDtsSync(const std::vector<uint8_t>& b, size_t i) { return i + 4 <= b.size() && mpeg::IsDtsSync(&b[i]); }

// Bytes of the DTS core frame whose sync word is at b[i]; 0 below the
// smallest frame the syntax allows.
size_t DtsFrameBytes(const std::vector<uint8_t>& b, size_t i) { return mpeg::DtsCoreFrameBytes(&b[i], b.size() - i); }

bool IsStartCode(const std::vector<uint8_t>& b, size_t i, uint8_t code) {
  return i + 4 <= b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code;
}

// Whether bytes [0, end) of the sample hold a picture start code, whose
// picture the sample's time stamp then belongs to.
bool HasPictureStart(const uint8_t* p, size_t end) { return mpeg::FindStartCodeOf(0x00, p, end) != end; }

}  // namespace

int CEntryPointFinder::CheckFrame(const std::vector<uint8_t>& b, size_t i) const {
  const size_t n = b.size();
  if (m_kind == ENTRY_DTS_FRAME) {
    // A frame size that is possible, and the next frame's sync word there.
    if (n - i < kKeepDtsBytes) return -1;
    const size_t frame = DtsFrameBytes(b, i);
    if (frame == 0) return 0;
    const size_t next = i + frame;
    if (next + kKeepDtsBytes > n) return -1;
    return IsDtsSync(b, next) && DtsFrameBytes(b, next) != 0 ? 1 : 0;
  }
  const bool bAc3 = m_kind == ENTRY_AC3_FRAME;
  // Enough bytes to read a header: else undecided.
  if (n - i < kKeepBytes) return -1;
  const size_t frame = bAc3 ? mpeg::Ac3FrameBytes(&b[i], n - i) : mpeg::MpegAudioFrameBytes(&b[i], n - i);
  if (frame == 0) return 0;
  const size_t next = i + frame;
  if (next + kKeepBytes > n) return -1;
  if (bAc3) {
    // The same sync bytes, a valid header, the same sampling rate.
    if (b[next] != b[i] || b[next + 1] != b[i + 1]) return 0;
    if (mpeg::Ac3FrameBytes(&b[next], n - next) == 0) return 0;
    const size_t code = b[i] == 0x0B ? 4 : 5;
    return (b[next + code] >> 6) == (b[i + code] >> 6) ? 1 : 0;
  }
  // Same version, layer and sampling frequency.
  if (mpeg::MpegAudioFrameBytes(&b[next], n - next) == 0) return 0;
  return (b[next + 1] & 0xFE) == (b[i + 1] & 0xFE) && (b[next + 2] & 0x0C) == (b[i + 2] & 0x0C) ? 1 : 0;
}

bool CEntryPointFinder::Find(const std::vector<uint8_t>& b, size_t* pAt) const {
  const size_t n = b.size();
  // Without a candidate, the last bytes may still begin one.
  const size_t keep = m_kind == ENTRY_DTS_FRAME ? kKeepDtsBytes : kKeepBytes;
  *pAt = n > keep ? n - keep : 0;
  for (size_t i = 0; i < n; ++i) {
    switch (m_kind) {
      case ENTRY_VIDEO_SEQUENCE:
        if (IsStartCode(b, i, 0xB3)) {
          *pAt = i;
          return true;
        }
        break;
      case ENTRY_AC3_FRAME:
      case ENTRY_DTS_FRAME:
      case ENTRY_MPEG_AUDIO_FRAME: {
        const bool bSync = m_kind == ENTRY_AC3_FRAME
                               ? i + 1 < n && mpeg::IsAc3Sync(&b[i])
                           : m_kind == ENTRY_DTS_FRAME ? IsDtsSync(b, i)
                                                       : b[i] == 0xFF && i + 1 < n && (b[i + 1] & 0xE0) == 0xE0;
        if (!bSync) break;
        const int check = CheckFrame(b, i);
        if (check > 0 || (check < 0 && n - i >= kMaxKeptBytes)) {
          *pAt = i;
          return true;
        }
        if (check < 0) {
          // Undecided: the search goes on from here with the next sample.
          *pAt = i;
          return false;
        }
        break;
      }
      case ENTRY_ANY:
      case ENTRY_TIMED_SAMPLE:
        *pAt = 0;
        return true;
    }
  }
  return false;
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
  size_t start = 0;
  if (!Find(bytes, &start)) {
    m_kept.assign(bytes.begin() + static_cast<long>(start), bytes.end());
    return cut;
  }
  cut.found = true;
  if (start < m_kept.size()) {
    cut.prefix.assign(m_kept.begin() + static_cast<long>(start), m_kept.end());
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
