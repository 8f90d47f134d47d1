/*
 * Builds a program stream recording by calculation instead of storing it: Pack makes any pack from
 * its index and the layout alone, so the same index gives the same bytes each time. ReadAt maps a
 * byte range onto packs and rebuilds those it touches, and All reads the whole range through it.
 * This lets a test read anywhere in a long recording without holding it in memory.
 */
#include "tests/support/synthetic_recording.h"

#include <algorithm>
#include <cstring>

namespace qor_test {
namespace {

constexpr size_t kPackHeader = 14;
// A PES header with a PTS takes 14 bytes: 6 for start code and length, 3 for flags and header
// length, 5 for the PTS. Without the PTS it takes 9.
constexpr size_t kWithPts = SyntheticRecording::kPack - kPackHeader - 14;    // payload after a PTS header
constexpr size_t kWithoutPts = SyntheticRecording::kPack - kPackHeader - 9;  // payload without PTS

}  // namespace

SyntheticRecording::SyntheticRecording(int64_t cPacks, SyntheticLayout layout)
    : m_cPacks(cPacks), m_layout(layout) {}

Bytes SyntheticRecording::Pack(int64_t i) const {
  // MPEG clocks have 33 bits, so both times wrap: a sum of 2^33 + 5 becomes 5. A large clockShift
  // puts the wrap inside the recording.
  constexpr uint64_t kMask = (uint64_t(1) << 33) - 1;
  const uint64_t pts = (kFirstPts + uint64_t(i) * kTicksPerPack + m_layout.clockShift) & kMask;
  // The phase is the pack's place within its picture and selects the stream. A place whose stream
  // is turned off, or not yet begun, falls through to video filler, or to padding when there is no
  // video.
  const int64_t phase = i % kPacksPerPicture;
  const int64_t picture = i / kPacksPerPicture;
  const bool privates = i >= m_layout.privateFrom;
  Bytes out = PackHeader((uint64_t(i) * kTicksPerPack + m_layout.clockShift) & kMask);
  if (phase == 0 && m_layout.video) {
    Bytes payload = picture % kPicturesPerGop == 0 ? VideoPayload(kWithPts) : VideoPictureData(kWithPts);
    if (i == 0) {
      // A system header in the first pack, as recorders write it; it takes
      // the place of some picture bytes so the pack keeps its size.
      const Bytes sys = SystemHeader({0xE0, 0xC0, 0xBD});
      Append(&out, sys);
      payload.resize(payload.size() - sys.size());
    }
    Append(&out, PesPacket(0xE0, payload, pts));
  } else if (phase == 7 && m_layout.mpegAudio) {
    Append(&out, PesPacket(0xC0, MpegAudioFrame(0xFF, 0xFD, 0x84, 0x04, kWithPts), pts));
  } else if (phase == 13 && m_layout.ac3 && privates) {
    // The 4 bytes taken off make room for the substream header, so header and frame together fill
    // kWithPts; the LPCM and subpicture cases do the same with 7 and 1.
    Append(&out, PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30, false, kWithPts - 4)}), pts));
  } else if (phase == 14 && m_layout.ac3 && m_layout.ac3Second && privates) {
    Append(&out, PesPacket(0xBD, Concat({DvdAc3Header(0x81), Ac3Frame(0, 30, false, kWithPts - 4)}), pts));
  } else if (phase == 15 && m_layout.lpcm && privates) {
    Append(&out, PesPacket(0xBD, LpcmPayload(0xA0, 0x01, kWithPts - 7), pts));
  } else if (phase == 17 && m_layout.subpictures && privates && picture % 25 < 2) {
    Append(&out, PesPacket(0xBD, SubpicturePayload(uint8_t(0x20 + picture % 25), kWithPts - 1), pts));
  } else if (m_layout.video) {
    Append(&out, PesPacket(0xE0, Filler(kWithoutPts, uint8_t(0x40 + phase))));
  } else {
    Append(&out, PaddingPacket(kPack - kPackHeader));
  }
  // Fixes the size whatever the helpers returned, as ReadAt finds packs by dividing by kPack and
  // copies up to that many bytes.
  out.resize(kPack);
  return out;
}

size_t SyntheticRecording::ReadAt(uint64_t offset, BYTE* p, size_t cb) const {
  // Clearing first makes the part past the end read as zeros, while the result counts the bytes
  // inside. Reading 30 bytes from 10 before the end returns 10 and leaves 20 zeros; an offset at
  // or past the end returns 0.
  std::memset(p, 0, cb);
  const uint64_t end = std::min<uint64_t>(Size(), offset + cb);
  size_t inside = 0;
  for (uint64_t at = offset; at < end;) {
    const int64_t i = int64_t(at / kPack);
    const size_t within = size_t(at % kPack);
    const size_t n = std::min<size_t>(kPack - within, size_t(end - at));
    const Bytes pack = Pack(i);
    std::memcpy(p + (at - offset), pack.data() + within, n);
    at += n;
    inside += n;
  }
  return inside;
}

Bytes SyntheticRecording::All() const {
  Bytes out(static_cast<size_t>(Size()));
  ReadAt(0, out.data(), out.size());
  return out;
}

}  // namespace qor_test
