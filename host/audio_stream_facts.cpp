#include "host/audio_stream_facts.h"

#include "host/audio_frame_header.h"

namespace {

using audio_frame_header::Ac3Header;
using audio_frame_header::MpegAudioHeader;
using audio_frame_header::ParseAc3Header;
using audio_frame_header::ParseMpegAudioHeader;

// Full-bandwidth channels by acmod; the layouts as ffprobe names them.
constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
const char* const kAc3Layouts[8] = {"stereo", "mono", "stereo", "3.0", "3.0(back)", "4.0", "quad(side)", "5.0(side)"};
const char* const kAc3LayoutsWithLfe[8] = {"2.1", "mono+LFE", "2.1", "3.1", "3.0(back)+LFE", "4.1", "quad(side)+LFE",
                                           "5.1(side)"};

}  // namespace

bool ReadAc3Facts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  // 0B 77 crc1(16) fscod(2) frmsizecod(6) | bsid(5) bsmod(3) | acmod(3) ...
  for (size_t i = 0; i + 8 <= cb; ++i) {
    if (p[i] != 0x0B || p[i + 1] != 0x77) continue;
    Ac3Header h;
    if (!ParseAc3Header(p + i, cb - i, &h)) continue;
    const int bsid = p[i + 5] >> 3;
    if (bsid > 10) continue;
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
    pFacts->sampleRate = h.sampleRate;
    pFacts->bitRate = int64_t(h.bitRateKbps) * 1000;
    pFacts->channels = kAc3Channels[acmod] + (lfeon ? 1 : 0);
    pFacts->channelLayout = lfeon ? kAc3LayoutsWithLfe[acmod] : kAc3Layouts[acmod];
    return true;
  }
  return false;
}

bool ReadDtsFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  // Sample rates by SFREQ (0: reserved), bit rates by RATE (0: open,
  // variable, lossless), channels by AMODE.
  static const int kRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
  static const int64_t kBitRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                        256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                                        960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                        1536000, 1920000, 2048000, 3072000, 3840000, 0,       0,       0};
  static const int kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
  // sync[32] FTYPE SHORT[5] CPF NBLKS[7] FSIZE[14] AMODE[6] SFREQ[4] RATE[5]
  // MIX DYNF TIMEF AUXF HDCD EXT_AUDIO_ID[3] EXT_AUDIO ASPF LFF[2]: 11 bytes.
  for (size_t i = 0; i + 11 <= cb; ++i) {
    const uint8_t* s = p + i;
    if (s[0] != 0x7F || s[1] != 0xFE || s[2] != 0x80 || s[3] != 0x01) continue;
    auto bits = [s](int at, int n) {
      unsigned v = 0;
      for (int k = at; k < at + n; ++k) v = (v << 1) | ((s[k / 8] >> (7 - k % 8)) & 1u);
      return v;
    };
    const unsigned frameBytes = bits(46, 14) + 1;
    const unsigned amode = bits(60, 6);
    const unsigned sfreq = bits(66, 4);
    const unsigned rate = bits(70, 5);
    const unsigned lff = bits(85, 2);
    if (frameBytes < 96 || amode >= 16 || kRates[sfreq] == 0 || lff == 3) continue;
    pFacts->codecName = "dts";
    pFacts->codecLongName = "DCA (DTS Coherent Acoustics)";
    pFacts->codecType = "audio";
    pFacts->hasHeader = true;
    pFacts->sampleRate = kRates[sfreq];
    pFacts->bitRate = kBitRates[rate];
    pFacts->channels = kChannels[amode] + (lff != 0 ? 1 : 0);
    // The layouts of the arrangements DVDs use, named as ffprobe names them.
    if (amode == 0 && lff == 0) pFacts->channelLayout = "mono";
    if (amode == 2 && lff == 0) pFacts->channelLayout = "stereo";
    if (amode == 9) pFacts->channelLayout = lff != 0 ? "5.1(side)" : "5.0(side)";
    return true;
  }
  return false;
}

bool ReadMpegAudioFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  for (size_t i = 0; i + 4 <= cb; ++i) {
    MpegAudioHeader h;
    if (!ParseMpegAudioHeader(p + i, cb - i, &h)) continue;
    // A free-format frame's length is unknown, so no second header can
    // confirm it: believed only where the payload starts with it.
    if (h.frameBytes == 0 && i != 0) continue;
    // A header the next frame's header does not confirm is audio data that
    // looks like one (a payload that starts mid-frame).
    if (h.frameBytes != 0 && i + h.frameBytes + 4 <= cb) {
      MpegAudioHeader next;
      if (!ParseMpegAudioHeader(p + i + h.frameBytes, cb - i - h.frameBytes, &next) || next.layer != h.layer || next.sampleRate != h.sampleRate) {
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
