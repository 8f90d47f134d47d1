#include "parser/audio_headers.h"

#include "mpeg/lpcm_header.h"
#include "mpeg/mpeg_audio_header.h"

namespace {

// The header at h read as this filter accepts it: MPEG-1 only (the ID bit
// set), the free format included.
bool ReadMpeg1AudioHeader(const BYTE* h, LONG cb, mpeg::MpegAudioFrameHeader* pHeader) {
  return cb >= 0 && mpeg::ReadMpegAudioFrameHeader(h, size_t(cb), pHeader) && pHeader->bIdBit;
}

// Whether the header b can follow a in one stream: the layer and the
// sampling frequency do not change within a stream (nor does the ID bit,
// which both have set).
bool SameStream(const mpeg::MpegAudioFrameHeader& a, const mpeg::MpegAudioFrameHeader& b) {
  return a.bIdBit == b.bIdBit && a.layer == b.layer && a.samplingIndex == b.samplingIndex;
}

constexpr LONG kMpegAudioHeaderBytes = LONG(mpeg::kMpegAudioHeaderBytes);

}  // namespace

LONG MpegAudioFrameBytes(const BYTE* h) {
  mpeg::MpegAudioFrameHeader header;
  if (!ReadMpeg1AudioHeader(h, kMpegAudioHeaderBytes, &header)) return 0;
  return LONG(header.frameBytes);
}

LONG FindMpegAudioHeader(const BYTE* p, LONG cb) {
  mpeg::MpegAudioFrameHeader first;
  if (ReadMpeg1AudioHeader(p, cb, &first)) return 0;
  for (LONG i = 1; i + kMpegAudioHeaderBytes <= cb; ++i) {
    mpeg::MpegAudioFrameHeader header;
    if (!ReadMpeg1AudioHeader(p + i, cb - i, &header) || header.frameBytes == 0) continue;
    const LONG cbFrame = LONG(header.frameBytes);
    // The next header must lie inside the payload: a header seen alone in
    // the middle of a frame's bytes is as likely chance as a frame.
    if (cbFrame > cb - kMpegAudioHeaderBytes - i) continue;
    mpeg::MpegAudioFrameHeader next;
    if (ReadMpeg1AudioHeader(p + i + cbFrame, cb - i - cbFrame, &next) && SameStream(header, next)) return i;
  }
  return -1;
}

bool ParseMpegAudioHeader(const BYTE* h, MPEG1WAVEFORMAT* pFormat) {
  mpeg::MpegAudioFrameHeader header;
  if (!ReadMpeg1AudioHeader(h, kMpegAudioHeaderBytes, &header)) return false;
  const DWORD layer = DWORD(header.layer);
  const DWORD bitrateIndex = DWORD(header.bitrateIndex);
  const DWORD kbps = DWORD(header.bitRateKbps);
  const DWORD rate = DWORD(header.sampleRate);
  const DWORD mode = DWORD(header.mode);
  const DWORD bps = kbps * 1000;

  MPEG1WAVEFORMAT f{};
  f.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  f.wfx.nChannels = WORD(header.channels);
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
  f.wHeadEmphasis = WORD(header.emphasis + 1);
  WORD flags = 0;
  if (header.bPrivate) flags |= ACM_MPEG_PRIVATEBIT;
  if (header.bCopyright) flags |= ACM_MPEG_COPYRIGHT;
  if (header.bOriginal) flags |= ACM_MPEG_ORIGINALHOME;
  if (!header.bProtected) flags |= ACM_MPEG_PROTECTIONBIT;
  flags |= ACM_MPEG_ID_MPEG1;  // every header read here has the ID bit set
  f.fwHeadFlags = flags;
  *pFormat = f;
  return true;
}

bool ParseAc3Header(const BYTE* s, Ac3WaveFormat* pFormat) {
  mpeg::Ac3SyncInfo info;
  if (!mpeg::ReadAc3SyncInfo(s, mpeg::Ac3HeaderBytes(s), &info)) return false;
  Ac3WaveFormat f{};
  f.wfx.wFormatTag = WAVE_FORMAT_AC3_DVD;
  f.wfx.nChannels = 6;
  // The reserved fscod is described as 48 kHz.
  f.wfx.nSamplesPerSec = info.sampleRate != 0 ? DWORD(info.sampleRate) : 48000;
  f.wfx.nAvgBytesPerSec = DWORD(info.bitRateKbps) * 125;
  f.wfx.nBlockAlign = WORD(MulDiv(1536, INT(f.wfx.nAvgBytesPerSec), INT(f.wfx.nSamplesPerSec)));
  f.wfx.wBitsPerSample = 0;
  f.wfx.cbSize = sizeof(Ac3WaveFormat) - sizeof(WAVEFORMATEX);
  f.bBigEndian = info.bByteSwapped ? 0 : 1;
  *pFormat = f;
  return true;
}

void ParseLpcmHeader(const BYTE* q, WAVEFORMATEX* pFormat) {
  mpeg::LpcmHeader header;
  (void)mpeg::ReadLpcmHeader(q, mpeg::kLpcmHeaderBytes, &header);
  // Either bit of the sampling frequency set reads as 96 kHz.
  const DWORD rate = header.rateCode != 0 ? 96000 : 48000;
  // 16, 20 or 24 bits; the reserved fourth code is described as 16 bits.
  static const WORD kWordLengths[4] = {16, 20, 24, 16};
  *pFormat = LpcmFormat(WORD(header.channels), rate, kWordLengths[header.wordLengthCode]);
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
