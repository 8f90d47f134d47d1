#include "host/inspect/audio_stream_facts.h"

#include "mpeg/ac3_header.h"
#include "mpeg/dts_header.h"
#include "mpeg/lpcm_header.h"
#include "mpeg/mpeg_audio_header.h"

namespace {

// A header the host believes: valid and with no reserved code.
bool ReadMpegAudioHeader(const uint8_t* p, size_t cb, mpeg::MpegAudioFrameHeader* pHeader) {
  return mpeg::ReadMpegAudioFrameHeader(p, cb, pHeader) && mpeg::HasNoReservedCode(*pHeader);
}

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
    mpeg::Ac3SyncInfo h;
    if (!mpeg::ReadAc3SyncInfo(p + i, cb - i, &h) || h.frameBytes == 0) continue;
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
  for (size_t i = 0; i + mpeg::kDtsCoreHeaderBytes <= cb; ++i) {
    mpeg::DtsCoreHeader h;
    if (!mpeg::ReadDtsCoreHeader(p + i, cb - i, &h)) continue;
    pFacts->codecName = "dts";
    pFacts->codecLongName = "DCA (DTS Coherent Acoustics)";
    pFacts->codecType = "audio";
    pFacts->hasHeader = true;
    pFacts->sampleRate = h.sampleRate;
    pFacts->bitRate = h.bitRate;
    pFacts->channels = h.channels;
    // The layouts of the arrangements DVDs use, named as ffprobe names them.
    if (h.amode == 0 && h.lff == 0) pFacts->channelLayout = "mono";
    if (h.amode == 2 && h.lff == 0) pFacts->channelLayout = "stereo";
    if (h.amode == 9) pFacts->channelLayout = h.lff != 0 ? "5.1(side)" : "5.0(side)";
    return true;
  }
  return false;
}

bool ReadMpegAudioFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts) {
  for (size_t i = 0; i + 4 <= cb; ++i) {
    mpeg::MpegAudioFrameHeader h;
    if (!ReadMpegAudioHeader(p + i, cb - i, &h)) continue;
    // A free-format frame's length is unknown, so no second header can
    // confirm it: believed only where the payload starts with it.
    if (h.frameBytes == 0 && i != 0) continue;
    // A header the next frame's header does not confirm is audio data that
    // looks like one (a payload that starts mid-frame).
    if (h.frameBytes != 0 && i + h.frameBytes + 4 <= cb) {
      mpeg::MpegAudioFrameHeader next;
      if (!ReadMpegAudioHeader(p + i + h.frameBytes, cb - i - h.frameBytes, &next) ||
          !mpeg::SameMpegAudioStream(h, next)) {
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
  mpeg::LpcmHeader h;
  if (!mpeg::ReadLpcmHeader(p, cb, &h) || (p[0] & 0xF8) != 0xA0) return false;
  const int wordLength = h.wordLengthCode;
  const int rateCode = h.rateCode;
  if (wordLength == 3 || rateCode > 1) return false;
  pFacts->codecName = "pcm_dvd";
  pFacts->codecLongName = "PCM signed 16|20|24-bit big-endian for DVD media";
  pFacts->codecType = "audio";
  pFacts->hasHeader = true;
  pFacts->bitsPerSample = 16 + 4 * wordLength;
  pFacts->sampleRate = rateCode == 1 ? 96000 : 48000;
  pFacts->channels = h.channels;
  static const char* const kLayouts[8] = {"mono", "stereo", "3.0", "4.0", "5.0", "5.1", "6.1", "7.1"};
  pFacts->channelLayout = kLayouts[pFacts->channels - 1];
  pFacts->bitRate = int64_t(pFacts->sampleRate) * pFacts->channels * pFacts->bitsPerSample;
  return true;
}
