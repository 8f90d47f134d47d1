#include "parser/dts_header.h"

const DWORD DtsSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050,
                                  44100, 0, 0, 12000, 24000, 48000, 0, 0};

const DWORD DtsBitRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                               256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                               960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                               1536000, 1920000, 2048000, 3072000, 3840000, 0,       0,       0};

const BYTE DtsChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

namespace {

// The smallest core frame the syntax allows (FSIZE + 1 >= 96).
constexpr DWORD kMinFrameBytes = 96;

// Bits [at, at + n) of the header, most significant first.
DWORD Bits(const BYTE* s, int at, int n) {
  DWORD v = 0;
  for (int i = 0; i < n; ++i) {
    const int bit = at + i;
    v = (v << 1) | ((s[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return v;
}

}  // namespace

bool ParseDtsCoreHeader(const BYTE* s, WAVEFORMATEX* pFormat) {
  if (!IsDtsSync(s)) return false;
  // sync[32] FTYPE SHORT[5] CPF NBLKS[7] FSIZE[14] AMODE[6] SFREQ[4] RATE[5]
  // MIX DYNF TIMEF AUXF HDCD EXT_AUDIO_ID[3] EXT_AUDIO ASPF LFF[2]
  const DWORD frameBytes = Bits(s, 46, 14) + 1;
  const DWORD amode = Bits(s, 60, 6);
  const DWORD sfreq = Bits(s, 66, 4);
  const DWORD rate = Bits(s, 70, 5);
  const DWORD lff = Bits(s, 85, 2);
  if (frameBytes < kMinFrameBytes || amode >= 16 || DtsSampleRates[sfreq] == 0 || lff == 3) return false;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_DTS_DVD;
  f.nChannels = WORD(DtsChannels[amode] + (lff != 0 ? 1 : 0));
  f.nSamplesPerSec = DtsSampleRates[sfreq];
  f.nAvgBytesPerSec = DtsBitRates[rate] / 8;
  f.nBlockAlign = WORD(frameBytes);
  f.wBitsPerSample = 0;
  f.cbSize = 0;
  *pFormat = f;
  return true;
}

LONG FindDtsCoreHeader(const BYTE* p, LONG cb) {
  for (LONG i = 0; i + kDtsCoreHeaderBytes <= cb; ++i) {
    if (IsDtsSync(p + i)) return i;
  }
  return -1;
}
