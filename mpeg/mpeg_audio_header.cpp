#include "mpeg/mpeg_audio_header.h"

namespace mpeg {
namespace {

// Bit rates in kbit/s by [ID bit clear][layer - 1][bitrate_index]; index 0
// is the free format.
const int kKbps[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
const int kMpeg1Rates[3] = {44100, 48000, 32000};

}  // namespace

bool ReadMpegAudioFrameHeader(const uint8_t* p, size_t cb, MpegAudioFrameHeader* pHeader) {
  if (cb < kMpegAudioHeaderBytes) return false;
  // syncword[11] version[2] layer[2] protection_bit | bitrate_index[4]
  // sampling_frequency[2] padding private | mode[2] mode_extension[2]
  // copyright original emphasis[2]
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int layerBits = (p[1] >> 1) & 3;  // 3: layer I, 2: II, 1: III, 0: reserved
  const int bitrateIndex = p[2] >> 4;
  const int samplingIndex = (p[2] >> 2) & 3;
  if (layerBits == 0 || bitrateIndex == 15 || samplingIndex == 3) return false;
  MpegAudioFrameHeader h;
  h.version = static_cast<MpegAudioVersion>((p[1] >> 3) & 3);
  h.bIdBit = (p[1] & 0x08) != 0;
  h.layer = 4 - layerBits;
  h.bProtected = (p[1] & 0x01) == 0;
  h.bitrateIndex = bitrateIndex;
  h.bitRateKbps = kKbps[h.bIdBit ? 0 : 1][h.layer - 1][bitrateIndex];
  h.samplingIndex = samplingIndex;
  h.sampleRate = kMpeg1Rates[samplingIndex] >> (h.bIdBit ? 0 : h.version == MPEG_AUDIO_VERSION_2 ? 1 : 2);
  h.padding = (p[2] >> 1) & 1;
  h.bPrivate = (p[2] & 0x01) != 0;
  h.mode = p[3] >> 6;
  h.modeExtension = (p[3] >> 4) & 3;
  h.bCopyright = (p[3] & 0x08) != 0;
  h.bOriginal = (p[3] & 0x04) != 0;
  h.emphasis = p[3] & 3;
  h.channels = h.mode == 3 ? 1 : 2;
  // Layer I counts 4-byte slots of 384 samples, layers II and III bytes of
  // 1152 samples; layer III of MPEG-2 and 2.5 has half as many.
  const unsigned bps = unsigned(h.bitRateKbps) * 1000;
  const unsigned rate = unsigned(h.sampleRate);
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    if (bps != 0) h.frameBytes = (12 * bps / rate + unsigned(h.padding)) * 4;
  } else {
    const bool bHalf = h.layer == 3 && !h.bIdBit;
    h.samplesPerFrame = bHalf ? 576 : 1152;
    if (bps != 0) h.frameBytes = (bHalf ? 72 : 144) * bps / rate + unsigned(h.padding);
  }
  *pHeader = h;
  return true;
}

size_t MpegAudioFrameBytes(const uint8_t* p, size_t cb) {
  MpegAudioFrameHeader h;
  return ReadMpegAudioFrameHeader(p, cb, &h) && HasNoReservedCode(h) ? h.frameBytes : 0;
}

}  // namespace mpeg
