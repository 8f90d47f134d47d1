// The frame header of MPEG audio (layers I-III of MPEG-1, MPEG-2 and 2.5).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Bytes of an MPEG audio frame header.
constexpr size_t kMpegAudioHeaderBytes = 4;

// The two version bits behind the 11 sync bits: the second of them is the
// ID bit, which is set for MPEG-1 (and for the reserved code).
enum MpegAudioVersion : uint8_t {
  MPEG_AUDIO_VERSION_2_5 = 0,
  MPEG_AUDIO_VERSION_RESERVED = 1,
  MPEG_AUDIO_VERSION_2 = 2,
  MPEG_AUDIO_VERSION_1 = 3,
};

// Every field of the header, read as it stands.
struct MpegAudioFrameHeader {
  MpegAudioVersion version = MPEG_AUDIO_VERSION_1;
  bool bIdBit = false;         // the ID bit: the frame is sized and timed as MPEG-1
  int layer = 0;               // 1-3
  bool bProtected = false;     // protection_bit 0: a CRC follows the header
  int bitrateIndex = 0;        // 0 (free format) to 14
  int bitRateKbps = 0;         // 0 for the free format
  int samplingIndex = 0;       // 0-2
  int sampleRate = 0;          // Hz
  int padding = 0;             // the padding slot's bit
  bool bPrivate = false;
  int mode = 0;                // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  bool bCopyright = false;
  bool bOriginal = false;
  int emphasis = 0;            // 2 is reserved
  int channels = 0;            // 1 for single channel, else 2
  int samplesPerFrame = 0;     // 384, 1152 or 576
  size_t frameBytes = 0;       // padding slot included; 0 for the free format
};

// Reads the header at p (cb bytes available). False with fewer than 4
// bytes, without the 11 sync bits, for a reserved layer or sampling
// frequency, or for the bitrate index 15. A header of the reserved version
// has its ID bit set and is read as MPEG-1; a reserved emphasis is read as
// it stands: those are the callers' rules.
bool ReadMpegAudioFrameHeader(const uint8_t* p, size_t cb, MpegAudioFrameHeader* pHeader);

// Whether the header uses no reserved code: neither the reserved version
// nor the reserved emphasis.
inline bool HasNoReservedCode(const MpegAudioFrameHeader& h) {
  return h.version != MPEG_AUDIO_VERSION_RESERVED && h.emphasis != 2;
}

// The length of the frame whose header is at p (cb bytes available): 0
// when the bytes are no valid header, when it uses a reserved code, or
// when the frame's length is not stated (the free format).
size_t MpegAudioFrameBytes(const uint8_t* p, size_t cb);

// Whether two headers can follow each other in one stream: the version,
// the layer and the sampling frequency do not change within one.
inline bool SameMpegAudioStream(const MpegAudioFrameHeader& a, const MpegAudioFrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.samplingIndex == b.samplingIndex;
}

}  // namespace mpeg
