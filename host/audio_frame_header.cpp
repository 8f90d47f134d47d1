#include "host/audio_frame_header.h"

namespace audio_frame_header {
namespace {

// AC-3 bit rates in kbit/s by frmsizecod / 2.
const unsigned kAc3Kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// MPEG audio bit rates in kbit/s by [MPEG-1 ? 0 : 1][layer - 1][bitrate_index];
// index 0 is free format, 15 is forbidden.
const unsigned kMpegKbps[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
const unsigned kMpeg1Rates[3] = {44100, 48000, 32000};

}  // namespace

bool ParseAc3Header(const uint8_t* p, size_t cb, Ac3Header* pHeader) {
  if (cb < 5) return false;
  // A byte-swapped stream has its 16-bit words swapped: fscod/frmsizecod
  // is then the byte after its usual place.
  uint8_t code = 0;
  if (p[0] == 0x0B && p[1] == 0x77) {
    code = p[4];  // 0B 77 crc1[2] 'fscod(2) frmsizecod(6)'
  } else if (p[0] == 0x77 && p[1] == 0x0B) {
    if (cb < 6) return false;
    code = p[5];
  } else {
    return false;
  }
  const unsigned fscod = code >> 6;
  const unsigned frmsizecod = code & 0x3F;
  if (fscod == 3 || frmsizecod >= 38) return false;
  const unsigned kbps = kAc3Kbps[frmsizecod / 2];
  pHeader->bitRateKbps = static_cast<int>(kbps);
  switch (fscod) {
    case 0:  // 48 kHz: 1536 samples take 32 ms
      pHeader->sampleRate = 48000;
      pHeader->frameBytes = kbps * 4;
      break;
    case 1:  // 44.1 kHz: whole 16-bit words, one more on odd codes
      pHeader->sampleRate = 44100;
      pHeader->frameBytes = 2 * (kbps * 1536u * 1000u / 44100u / 16u + (frmsizecod & 1));
      break;
    default:  // 32 kHz
      pHeader->sampleRate = 32000;
      pHeader->frameBytes = kbps * 6;
      break;
  }
  return true;
}

bool ParseMpegAudioHeader(const uint8_t* p, size_t cb, MpegAudioHeader* pHeader) {
  if (cb < 4) return false;
  // '11111111 111' sync, version(2) layer(2) protection(1) |
  // bitrate_index(4) sampling_frequency(2) padding(1) private(1) |
  // mode(2) mode_extension(2) copyright original emphasis(2)
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const unsigned version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  const unsigned layerBits = (p[1] >> 1) & 3;  // 3: layer I, 2: II, 1: III, 0: reserved
  const unsigned bitrateIndex = p[2] >> 4;
  const unsigned rateIndex = (p[2] >> 2) & 3;
  const unsigned padding = (p[2] >> 1) & 1;
  if (version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (p[3] & 3) == 2) return false;
  const unsigned layer = 4 - layerBits;
  const bool bMpeg1 = version == 3;
  const unsigned kbps = kMpegKbps[bMpeg1 ? 0 : 1][layer - 1][bitrateIndex];
  const unsigned rate = kMpeg1Rates[rateIndex] >> (bMpeg1 ? 0 : version == 2 ? 1 : 2);
  pHeader->layer = static_cast<int>(layer);
  pHeader->bMpeg1 = bMpeg1;
  pHeader->sampleRate = static_cast<int>(rate);
  pHeader->bitRateKbps = static_cast<int>(kbps);
  pHeader->channels = (p[3] >> 6) == 3 ? 1 : 2;
  if (kbps == 0) {
    pHeader->frameBytes = 0;
  } else if (layer == 1) {
    pHeader->frameBytes = (12 * kbps * 1000 / rate + padding) * 4;
  } else {
    // Layer III of MPEG-2 and 2.5 has half as many samples per frame.
    const unsigned factor = layer == 3 && !bMpeg1 ? 72 : 144;
    pHeader->frameBytes = factor * kbps * 1000 / rate + padding;
  }
  return true;
}

size_t Ac3FrameBytes(const uint8_t* p, size_t cb) {
  Ac3Header h;
  return ParseAc3Header(p, cb, &h) ? h.frameBytes : 0;
}

size_t MpegAudioFrameBytes(const uint8_t* p, size_t cb) {
  MpegAudioHeader h;
  return ParseMpegAudioHeader(p, cb, &h) ? h.frameBytes : 0;
}

}  // namespace audio_frame_header
