#include "parser/audio_headers.h"

const WORD MpegAudioBitRates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};

const WORD Ac3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                              192, 224, 256, 320, 384, 448, 512, 576, 640};

const DWORD Ac3SampleRates[4] = {48000, 44100, 32000, 48000};

namespace {

const DWORD kMpegAudioSampleRates[3] = {44100, 48000, 32000};

constexpr LONG kMpegAudioHeaderBytes = 4;

// The fields of a frame header this filter reads, or false when the bytes
// are no MPEG-1 audio frame header it accepts.
struct MpegAudioFields {
  DWORD layer;         // 1, 2 or 3
  DWORD bitrateIndex;  // 0 (free format) to 14
  DWORD rate;          // samples per second
  DWORD padding;       // the padding slot's bit
};

bool ReadMpegAudioFields(const BYTE* h, MpegAudioFields* pFields) {
  // syncword[12] ID layer[2] protection_bit | bitrate_index[4]
  // sampling_frequency[2] padding private | mode[2] mode_extension[2]
  // copyright original emphasis[2]
  // The first 11 bits are the sync bits; the twelfth is read as the ID.
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const DWORD sampling = (h[2] >> 2) & 3;
  const DWORD id = (h[1] >> 3) & 1;
  const DWORD layerBits = (h[1] >> 1) & 3;
  const DWORD bitrateIndex = h[2] >> 4;
  if (sampling == 3 || id == 0 || layerBits == 0 || bitrateIndex == 15) return false;
  pFields->layer = 4 - layerBits;  // 11 -> I, 10 -> II, 01 -> III
  pFields->bitrateIndex = bitrateIndex;
  pFields->rate = kMpegAudioSampleRates[sampling];
  pFields->padding = (h[2] >> 1) & 1;
  return true;
}

// Whether the header at h2 can follow the one at h1 in one stream: the
// layer and the sampling frequency do not change within a stream (nor does
// the ID, which both have set).
bool SameStream(const BYTE* h1, const BYTE* h2) {
  return (h1[1] & 0x0E) == (h2[1] & 0x0E) && (h1[2] & 0x0C) == (h2[2] & 0x0C);
}

}  // namespace

LONG MpegAudioFrameBytes(const BYTE* h) {
  MpegAudioFields f;
  if (!ReadMpegAudioFields(h, &f) || f.bitrateIndex == 0) return 0;
  const DWORD bps = DWORD(MpegAudioBitRates[f.layer - 1][f.bitrateIndex]) * 1000;
  // Layer I counts 4-byte slots of 384 samples, layers II and III bytes of
  // 1152 samples.
  if (f.layer == 1) return LONG((12 * bps / f.rate + f.padding) * 4);
  return LONG(144 * bps / f.rate + f.padding);
}

LONG FindMpegAudioHeader(const BYTE* p, LONG cb) {
  MpegAudioFields f;
  if (cb >= kMpegAudioHeaderBytes && ReadMpegAudioFields(p, &f)) return 0;
  for (LONG i = 1; i + kMpegAudioHeaderBytes <= cb; ++i) {
    const LONG cbFrame = MpegAudioFrameBytes(p + i);
    if (cbFrame == 0) continue;
    // The next header must lie inside the payload: a header seen alone in
    // the middle of a frame's bytes is as likely chance as a frame.
    if (cbFrame > cb - kMpegAudioHeaderBytes - i) continue;
    const BYTE* next = p + i + cbFrame;
    if (ReadMpegAudioFields(next, &f) && SameStream(p + i, next)) return i;
  }
  return -1;
}

bool ParseMpegAudioHeader(const BYTE* h, MPEG1WAVEFORMAT* pFormat) {
  MpegAudioFields fields;
  if (!ReadMpegAudioFields(h, &fields)) return false;
  const DWORD layer = fields.layer;
  const DWORD bitrateIndex = fields.bitrateIndex;
  const DWORD kbps = MpegAudioBitRates[layer - 1][bitrateIndex];
  const DWORD rate = fields.rate;
  const DWORD mode = h[3] >> 6;
  const DWORD bps = kbps * 1000;

  MPEG1WAVEFORMAT f{};
  f.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  f.wfx.nChannels = mode == 3 ? 1 : 2;
  f.wfx.nSamplesPerSec = rate;
  f.wfx.nAvgBytesPerSec = kbps * 125;
  if (rate == 44100) {
    f.wfx.nBlockAlign = 1;  // frames at 44.1 kHz vary in size by the padding slot
  } else if (layer == 3) {
    f.wfx.nBlockAlign = WORD(bitrateIndex == 0 ? 1 : 144 * bps / rate);
  } else if (layer == 1) {
    f.wfx.nBlockAlign = WORD((12 * bps / rate) * 4);
  } else {
    f.wfx.nBlockAlign = WORD(144 * bps / rate);
  }
  f.wfx.wBitsPerSample = 0;
  f.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  static const WORD kLayers[3] = {ACM_MPEG_LAYER1, ACM_MPEG_LAYER2, ACM_MPEG_LAYER3};
  f.fwHeadLayer = kLayers[layer - 1];
  f.dwHeadBitrate = bps;
  static const WORD kModes[4] = {ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO, ACM_MPEG_DUALCHANNEL,
                                 ACM_MPEG_SINGLECHANNEL};
  f.fwHeadMode = kModes[mode];
  f.fwHeadModeExt = WORD(1u << (h[3] >> 4));
  f.wHeadEmphasis = WORD((h[3] & 3) + 1);
  WORD flags = 0;
  if (h[2] & 0x01) flags |= ACM_MPEG_PRIVATEBIT;
  if (h[3] & 0x08) flags |= ACM_MPEG_COPYRIGHT;
  if (h[3] & 0x04) flags |= ACM_MPEG_ORIGINALHOME;
  if (h[1] & 0x01) flags |= ACM_MPEG_PROTECTIONBIT;
  flags |= ACM_MPEG_ID_MPEG1;  // every header read here has the ID bit set
  f.fwHeadFlags = flags;
  *pFormat = f;
  return true;
}

bool ParseAc3Header(const BYTE* s, Ac3WaveFormat* pFormat) {
  // syncword 0B 77 | crc1[16] | fscod[2] frmsizecod[6]; stored byte-swapped
  // the bytes of every 16-bit word trade places, so fscod moves to byte 5.
  const bool bigEndian = s[0] == 0x0B;
  const BYTE b = bigEndian ? s[4] : s[5];
  const DWORD fscod = b >> 6;
  const DWORD frmsizecod = b & 0x3F;
  if (frmsizecod >= 38) return false;
  Ac3WaveFormat f{};
  f.wfx.wFormatTag = WAVE_FORMAT_AC3_DVD;
  f.wfx.nChannels = 6;
  f.wfx.nSamplesPerSec = Ac3SampleRates[fscod];
  f.wfx.nAvgBytesPerSec = DWORD(Ac3BitRates[frmsizecod / 2]) * 125;
  f.wfx.nBlockAlign = WORD(MulDiv(1536, INT(f.wfx.nAvgBytesPerSec), INT(f.wfx.nSamplesPerSec)));
  f.wfx.wBitsPerSample = 0;
  f.wfx.cbSize = sizeof(Ac3WaveFormat) - sizeof(WAVEFORMATEX);
  f.bBigEndian = bigEndian ? 1 : 0;
  *pFormat = f;
  return true;
}

void ParseLpcmHeader(const BYTE* q, WAVEFORMATEX* pFormat) {
  // q5: quantisation_word_length[2]
  // sampling_frequency[2] reserved number_of_channels[3]
  const DWORD rate = (q[5] & 0x30) != 0 ? 96000 : 48000;
  const WORD channels = WORD((q[5] & 7) + 1);
  // 16, 20 or 24 bits; the reserved fourth code is described as 16 bits.
  static const WORD kWordLengths[4] = {16, 20, 24, 16};
  *pFormat = LpcmFormat(channels, rate, kWordLengths[q[5] >> 6]);
}

Ac3WaveFormat ForcedAc3Format(WORD channels, DWORD rate) {
  Ac3WaveFormat f{};
  f.wfx.wFormatTag = WAVE_FORMAT_AC3_DVD;
  f.wfx.nChannels = channels;
  f.wfx.nSamplesPerSec = rate;
  f.wfx.nAvgBytesPerSec = 56000;  // 448 kbit/s, the usual DVD rate
  f.wfx.nBlockAlign = WORD(MulDiv(1536, 56000, INT(rate)));
  f.wfx.cbSize = sizeof(Ac3WaveFormat) - sizeof(WAVEFORMATEX);
  f.bBigEndian = 1;
  return f;
}

WAVEFORMATEX LpcmFormat(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = 0;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  if (bits == 16) {
    f.nAvgBytesPerSec = DWORD(channels) * rate * 2;
    f.nBlockAlign = WORD(channels * 2);
  } else {
    // 20- and 24-bit samples travel in pairs per channel: the 16 upper bits
    // of both, then their low 4 or 8 bits, so the smallest whole unit is
    // two sample frames.
    f.nAvgBytesPerSec = DWORD(channels) * rate * bits / 8;
    f.nBlockAlign = WORD(channels * bits * 2 / 8);
  }
  f.cbSize = 0;
  return f;
}

WAVEFORMATEX ForcedLpcmFormat(WORD channels, DWORD rate) {
  // Without data there is no word length to read: 16 bits.
  return LpcmFormat(channels, rate, 16);
}
