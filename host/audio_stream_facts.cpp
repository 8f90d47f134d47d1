#include "host/audio_stream_facts.h"

namespace {

// kbit/s by frmsizecod / 2.
constexpr int kAc3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int kAc3SampleRates[3] = {48000, 44100, 32000};
// Full-bandwidth channels by acmod; the layouts as ffprobe names them.
constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
const char* const kAc3Layouts[8] = {"stereo", "mono", "stereo", "3.0", "3.0(back)", "4.0", "quad(side)", "5.0(side)"};
const char* const kAc3LayoutsWithLfe[8] = {"2.1", "mono+LFE", "2.1", "3.1", "3.0(back)+LFE", "4.1", "quad(side)+LFE",
                                           "5.1(side)"};

// MPEG audio bit rates in kbit/s: [MPEG-1 or not][layer 1-3][bitrate_index].
constexpr int kMpegBitRates[2][3][15] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
constexpr int kMpegSampleRates[3] = {44100, 48000, 32000};

struct MpegHeader {
  int layer;       // 1-3
  bool bMpeg1;     // ID bit set: MPEG-1
  int versionDiv;  // sample rate divisor: 1 MPEG-1, 2 MPEG-2, 4 MPEG-2.5
  int bitRateKbps;
  int sampleRate;
  int channels;
  size_t frameBytes;  // 0 for free format
};

// Header h0..h3: sync(11) version(2) layer(2) protection(1) | bitrate(4)
// rate(2) padding(1) private(1) | mode(2) ext(2) copyright original emphasis(2)
bool ParseMpegHeader(const uint8_t* h, MpegHeader* pOut) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
  const int layerBits = (h[1] >> 1) & 3;
  const int bitrateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (h[3] & 3) == 2) return false;
  pOut->layer = 4 - layerBits;
  pOut->bMpeg1 = version == 3;
  pOut->versionDiv = version == 3 ? 1 : version == 2 ? 2 : 4;
  pOut->bitRateKbps = kMpegBitRates[pOut->bMpeg1 ? 1 : 0][pOut->layer - 1][bitrateIndex];
  pOut->sampleRate = kMpegSampleRates[rateIndex] / pOut->versionDiv;
  pOut->channels = (h[3] >> 6) == 3 ? 1 : 2;
  const size_t padding = (h[2] >> 1) & 1;
  const size_t bps = size_t(pOut->bitRateKbps) * 1000;
  if (bps == 0) {
    pOut->frameBytes = 0;
  } else if (pOut->layer == 1) {
    pOut->frameBytes = (12 * bps / size_t(pOut->sampleRate) + padding) * 4;
  } else {
    // Layer III of MPEG-2 and 2.5 has half the samples per frame.
    const size_t coefficient = pOut->layer == 3 && !pOut->bMpeg1 ? 72 : 144;
    pOut->frameBytes = coefficient * bps / size_t(pOut->sampleRate) + padding;
  }
  return true;
}

}  // namespace

bool ReadAc3Facts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  // 0B 77 crc1(16) fscod(2) frmsizecod(6) | bsid(5) bsmod(3) | acmod(3) ...
  for (size_t i = 0; i + 8 <= cb; ++i) {
    if (p[i] != 0x0B || p[i + 1] != 0x77) continue;
    const int fscod = p[i + 4] >> 6;
    const int frmsizecod = p[i + 4] & 0x3F;
    const int bsid = p[i + 5] >> 3;
    if (fscod == 3 || frmsizecod >= 38 || bsid > 10) continue;
    const int acmod = p[i + 6] >> 5;
    // Behind acmod, in this order and each only where acmod has it:
    // cmixlev(2) with three front channels, surmixlev(2) with surround,
    // dsurmod(2) in 2/0 stereo; then lfeon.
    int bit = 3;
    if ((acmod & 1) && acmod != 1) bit += 2;
    if (acmod & 4) bit += 2;
    if (acmod == 2) bit += 2;
    // bit counts from the top of byte i + 6; lfeon is the bit at that offset.
    const uint16_t bits = static_cast<uint16_t>((p[i + 6] << 8) | p[i + 7]);
    const bool lfeon = (bits >> (15 - bit)) & 1;
    pFacts->codecName = "ac3";
    pFacts->codecLongName = "ATSC A/52A (AC-3)";
    pFacts->codecType = "audio";
    pFacts->hasHeader = true;
    pFacts->sampleRate = kAc3SampleRates[fscod];
    pFacts->bitRate = int64_t(kAc3BitRates[frmsizecod / 2]) * 1000;
    pFacts->channels = kAc3Channels[acmod] + (lfeon ? 1 : 0);
    pFacts->channelLayout = lfeon ? kAc3LayoutsWithLfe[acmod] : kAc3Layouts[acmod];
    return true;
  }
  return false;
}

bool ReadMpegAudioFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  for (size_t i = 0; i + 4 <= cb; ++i) {
    MpegHeader h;
    if (!ParseMpegHeader(p + i, &h)) continue;
    // A free-format frame's length is unknown, so no second header can
    // confirm it: believed only where the payload starts with it.
    if (h.frameBytes == 0 && i != 0) continue;
    // A header the next frame's header does not confirm is audio data that
    // looks like one (a payload that starts mid-frame).
    if (h.frameBytes != 0 && i + h.frameBytes + 4 <= cb) {
      MpegHeader next;
      if (!ParseMpegHeader(p + i + h.frameBytes, &next) || next.layer != h.layer || next.sampleRate != h.sampleRate) {
        continue;
      }
    }
    static const char* const kNames[3] = {"mp1", "mp2", "mp3"};
    static const char* const kLongNames[3] = {"MP1 (MPEG audio layer 1)", "MP2 (MPEG audio layer 2)",
                                              "MP3 (MPEG audio layer 3)"};
    pFacts->codecName = kNames[h.layer - 1];
    pFacts->codecLongName = kLongNames[h.layer - 1];
    pFacts->codecType = "audio";
    pFacts->hasHeader = true;
    pFacts->layer = h.layer;
    pFacts->sampleRate = h.sampleRate;
    pFacts->channels = h.channels;
    pFacts->channelLayout = h.channels == 1 ? "mono" : "stereo";
    pFacts->bitRate = int64_t(h.bitRateKbps) * 1000;
    return true;
  }
  return false;
}

bool ReadLpcmFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  // sub-stream(8) frames(8) first_access_unit(16) emphasis mute reserved
  // frame_number(5) | word_length(2) rate(2) reserved(1) channels-1(3) | drc(8)
  if (cb < 7 || (p[0] & 0xF8) != 0xA0) return false;
  const int wordLength = p[5] >> 6;
  const int rateCode = (p[5] >> 4) & 3;
  if (wordLength == 3 || rateCode > 1) return false;
  pFacts->codecName = "pcm_dvd";
  pFacts->codecLongName = "PCM signed 16|20|24-bit big-endian for DVD media";
  pFacts->codecType = "audio";
  pFacts->hasHeader = true;
  pFacts->bitsPerSample = 16 + 4 * wordLength;
  pFacts->sampleRate = rateCode == 1 ? 96000 : 48000;
  pFacts->channels = (p[5] & 7) + 1;
  static const char* const kLayouts[8] = {"mono", "stereo", "3.0", "4.0", "5.0", "5.1", "6.1", "7.1"};
  pFacts->channelLayout = kLayouts[pFacts->channels - 1];
  pFacts->bitRate = int64_t(pFacts->sampleRate) * pFacts->channels * pFacts->bitsPerSample;
  return true;
}
