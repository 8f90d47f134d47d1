#include "mpeg/dts_header.h"

namespace mpeg {
namespace {

// Sample rates by SFREQ; 0 for the reserved codes.
const int kSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
// Bit rates in bit/s by RATE; 0 for open, variable and lossless.
const int kBitRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                           256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                           960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                           1536000, 1920000, 2048000, 3072000, 3840000, 0,       0,       0};
// Channels by AMODE 0-15 (the LFE channel not counted).
const int kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

// Bits [at, at + n) of the header, most significant first.
unsigned Bits(const uint8_t* s, int at, int n) {
  unsigned v = 0;
  for (int i = 0; i < n; ++i) {
    const int bit = at + i;
    v = (v << 1) | ((s[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return v;
}

}  // namespace

bool ReadDtsCoreHeader(const uint8_t* s, size_t cb, DtsCoreHeader* pHeader) {
  if (cb < kDtsCoreHeaderBytes || !IsDtsSync(s)) return false;
  // sync[32] FTYPE SHORT[5] CPF NBLKS[7] FSIZE[14] AMODE[6] SFREQ[4] RATE[5]
  // MIX DYNF TIMEF AUXF HDCD EXT_AUDIO_ID[3] EXT_AUDIO ASPF LFF[2]
  DtsCoreHeader h;
  h.frameBytes = Bits(s, 46, 14) + 1;
  h.amode = int(Bits(s, 60, 6));
  h.sfreq = int(Bits(s, 66, 4));
  h.rate = int(Bits(s, 70, 5));
  h.lff = int(Bits(s, 85, 2));
  if (h.frameBytes < kDtsMinFrameBytes || h.amode >= 16 || kSampleRates[h.sfreq] == 0 || h.lff == 3) return false;
  h.sampleRate = kSampleRates[h.sfreq];
  h.bitRate = kBitRates[h.rate];
  h.channels = kChannels[h.amode] + (h.lff != 0 ? 1 : 0);
  *pHeader = h;
  return true;
}

size_t DtsCoreFrameBytes(const uint8_t* s, size_t cb) {
  if (cb < kDtsFrameSizeBytes) return 0;
  const size_t frameBytes = Bits(s, 46, 14) + 1;
  return frameBytes >= kDtsMinFrameBytes ? frameBytes : 0;
}

size_t FindDtsCoreSync(const uint8_t* p, size_t cb) {
  for (size_t i = 0; i + kDtsCoreHeaderBytes <= cb; ++i) {
    if (IsDtsSync(p + i)) return i;
  }
  return cb;
}

}  // namespace mpeg
