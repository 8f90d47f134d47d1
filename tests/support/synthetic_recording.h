// A synthetic DVD-style recording of any length, made pack by pack on
// demand, so that a test can read (or write) gigabytes of it without keeping
// them. Every pack is 2048 bytes; pack i covers the time i * PackTime() after
// the first time stamp. Video pictures carry a time stamp each, a sequence
// header starts every group of pictures, and MPEG audio, AC-3 (sub-streams
// 0x80 and 0x81), LPCM 0xA0 and subpictures (0x20, 0x21) are interleaved.
#pragma once

#include <cstdint>

#include "tests/support/ps_builder.h"
#include "wintypes.h"

namespace qor_test {

struct SyntheticLayout {
  bool video = true;           // 0xE0: a picture every kPacksPerPicture packs
  bool mpegAudio = true;       // 0xC0
  bool ac3 = true;             // 0xBD 0x80 (and 0x81 when ac3Second)
  bool ac3Second = false;      // a second AC-3 sub-stream, 0x81
  bool lpcm = false;           // 0xBD 0xA0
  bool subpictures = true;     // 0xBD 0x20 (and 0x21)
  // Packs before the first private-stream packet (to keep them out of the
  // probe's first 256 KiB, set it above 128).
  int64_t privateFrom = 0;
  // Added to every clock (SCR and PTS) modulo 2^33: a piece of a recording
  // whose clocks jumped, as after a channel change or a join.
  uint64_t clockShift = 0;
};

class SyntheticRecording {
 public:
  static constexpr size_t kPack = 2048;
  static constexpr int kPacksPerPicture = 20;  // one picture every 40 ms
  static constexpr int kPicturesPerGop = 12;
  // 90 kHz ticks per pack: 40 ms per picture.
  static constexpr uint64_t kTicksPerPack = 3600 / kPacksPerPicture;
  static constexpr uint64_t kFirstPts = 90000;

  explicit SyntheticRecording(int64_t cPacks, SyntheticLayout layout = {});

  int64_t Packs() const { return m_cPacks; }
  uint64_t Size() const { return uint64_t(m_cPacks) * kPack; }
  // 100-ns units covered by one pack (rounded down).
  static constexpr int64_t PackTime() { return int64_t(kTicksPerPack) * 1000 / 9; }
  // The time stamp of pack i in 100-ns units from the first stamp, as the
  // parser converts it.
  static int64_t TimeOfPack(int64_t i) { return i * int64_t(kTicksPerPack) * 1000 / 9; }
  // Packs of a recording that lasts `seconds`.
  static int64_t PacksFor(double seconds) { return int64_t(seconds * 1e7 / double(PackTime())) + 1; }

  // Pack i, 2048 bytes.
  Bytes Pack(int64_t i) const;
  // Copies cb bytes from offset into p (past the end: zeros); returns the
  // bytes that lay inside the recording.
  size_t ReadAt(uint64_t offset, BYTE* p, size_t cb) const;
  // All of it in memory (for recordings of a few MB).
  Bytes All() const;

 private:
  int64_t m_cPacks;          // length in packs
  SyntheticLayout m_layout;  // which streams it carries
};

}  // namespace qor_test
