// The audio and subpicture streams one program chain of a VTS IFO lists,
// decoded from the VTSI attributes and the chain's stream controls. Working
// state of one load; all texts point into static tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifo/stream_info_table.h"

constexpr int kChainAudioStreams = 8;
constexpr int kChainSubpictureStreams = 32;

struct ChainAudio {
  const char* languageName;  // from LanguageNames, never null
  const char* codingName;    // from AudioCodingNames, never null
  uint8_t channels;          // 1-8
  uint8_t frequencyCode;     // 0: 48 kHz, 1: 96 kHz, 2 and 3 unassigned
  uint8_t streamId;          // PES stream id
  uint8_t substreamId;       // sub-stream id (or MPEG audio stream id)
};

struct ChainSubpicture {
  const char* languageName;  // from LanguageNames, never null
  uint8_t substreamId;       // 0x20 + stream number
};

// Whether a chain's information could be read from the program-chain table.
enum ChainPresence : uint8_t {
  CHAIN_READ = 0,             // read; what it lists is in the record
  CHAIN_OUTSIDE_TABLE = 1,    // its search pointer lies past the end of the table
  CHAIN_CUT_OFF = 2,          // its fixed fields run past the end of the table
};

// Zero-filled memory is a valid empty record (the loader allocates it so).
struct ChainStreams {
  int32_t audioCount;                                  // entries of `audio`, ascending stream number
  ChainAudio audio[kChainAudioStreams];
  int32_t subpictureCount;                             // entries of `subpictures`, ascending number
  ChainSubpicture subpictures[kChainSubpictureStreams];
  YCrCbColour palette[kPaletteColours];                // the chain's colours, when read
  bool subpictureListed;                               // subpictureCount > 0: the palette is the chain's
  ChainPresence presence;                              // whether the chain could be read at all
};

// Decodes one chain. `vtsi` holds the title set's first sector (`vtsiSize`
// bytes), `chain` the chain's information up to the table's end
// (`chainSize` bytes). A chain whose fixed fields (stream controls and
// palette) run past `chainSize`, or a null chain, is absent: `*out` is left
// empty and the result is false.
bool DecodeChainStreams(const uint8_t* vtsi, size_t vtsiSize, const uint8_t* chain, size_t chainSize,
                        ChainStreams* out);
