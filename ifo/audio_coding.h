// The audio coding modes of the IFO audio attributes (bits 7-5 of byte 0):
// the name shown for each and where its streams travel in the program stream.
#pragma once

#include <cstdint>

constexpr int kAudioCodingModes = 8;

// Name shown for coding mode m; modes 1 and 5 are not assigned to a coding
// this filter knows by name, mode 7 has no name.
inline constexpr const char* AudioCodingNames[kAudioCodingModes] = {
    "AC3", "???", "MPEG1", "MPEG2ext", "LPCM", "???", "DTS", "",
};

struct AudioStreamIdRow {
  uint8_t streamId;       // PES stream id: 0xBD private stream 1, 0 for MPEG audio
  uint8_t substreamBase;  // sub-stream id (or MPEG stream id) of stream number 0
};

// Stream ids of coding mode m; stream number n has sub-stream id base + n.
inline constexpr AudioStreamIdRow AudioStreamIds[kAudioCodingModes] = {
    {0xBD, 0x80},  // AC-3: 0x80-0x87
    {0x00, 0x00},
    {0x00, 0xC0},  // MPEG-1 audio: PES stream ids 0xC0-0xC7
    {0x00, 0xC8},  // MPEG-2 extension streams
    {0xBD, 0xA0},  // LPCM: 0xA0-0xA7
    {0xBD, 0x88},
    {0xBD, 0x88},  // DTS: 0x88-0x8F
    {0x00, 0x01},
};
