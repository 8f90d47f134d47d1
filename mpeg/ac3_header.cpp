#include "mpeg/ac3_header.h"

namespace mpeg {
namespace {

// Nominal bit rates in kbit/s by frmsizecod / 2.
const int kAc3Kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

}  // namespace

bool ReadAc3SyncInfo(const uint8_t* s, size_t cb, Ac3SyncInfo* pInfo) {
  if (cb < 2 || !IsAc3Sync(s) || cb < Ac3HeaderBytes(s)) return false;
  // syncword 0B 77 | crc1[16] | fscod[2] frmsizecod[6]; stored byte-swapped
  // the bytes of every 16-bit word trade places, so fscod moves to byte 5.
  Ac3SyncInfo info;
  info.bByteSwapped = s[0] == 0x77;
  const uint8_t code = info.bByteSwapped ? s[5] : s[4];
  info.fscod = code >> 6;
  info.frmsizecod = code & 0x3F;
  if (info.frmsizecod >= 38) return false;
  const unsigned kbps = unsigned(kAc3Kbps[info.frmsizecod / 2]);
  info.bitRateKbps = int(kbps);
  switch (info.fscod) {
    case 0:  // 48 kHz: 1536 samples take 32 ms
      info.sampleRate = 48000;
      info.frameBytes = kbps * 4;
      break;
    case 1:  // 44.1 kHz: whole 16-bit words, one more on odd codes
      info.sampleRate = 44100;
      info.frameBytes = 2 * (kbps * 1536u * 1000u / 44100u / 16u + unsigned(info.frmsizecod & 1));
      break;
    case 2:  // 32 kHz
      info.sampleRate = 32000;
      info.frameBytes = kbps * 6;
      break;
    default:
      break;
  }
  *pInfo = info;
  return true;
}

size_t Ac3FrameBytes(const uint8_t* s, size_t cb) {
  Ac3SyncInfo info;
  return ReadAc3SyncInfo(s, cb, &info) ? info.frameBytes : 0;
}

}  // namespace mpeg
