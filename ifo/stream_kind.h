// Kinds of the streams the program-stream parser tells apart. The values
// double as the selection keys of the control interface and as the `kind`
// of audio entries in the stream-description table, so they are fixed.
#pragma once

#include <cstdint>

enum StreamKind : int32_t {
  KIND_VIDEO = 16,        // MPEG-2 video, stream ids 0xE0-0xEF
  KIND_AC3 = 33,          // AC-3 sub-streams of private stream 1
  KIND_LPCM = 34,         // LPCM sub-streams of private stream 1
  KIND_MPEG_AUDIO = 35,   // MPEG-1 audio, stream ids 0xC0-0xDF
  KIND_DTS = 36,          // DTS sub-streams 0x88-0x8F of private stream 1; chosen also through KIND_AC3
  KIND_SUBPICTURE = 48,   // subpicture sub-streams of private stream 1
};

// Whether a private-stream-1 sub-stream id is one of DTS (0x88-0x8F). A DVD
// lists DTS among its AC-3 streams, so a choice on the AC-3 kind of such an
// id goes to the DTS pin.
constexpr bool IsDtsSubstreamId(uint8_t id) { return (id & 0xF8) == 0x88; }

// The sub-stream id that selects none: subpictures switched off.
constexpr uint8_t SUBSTREAM_NONE = 255;
