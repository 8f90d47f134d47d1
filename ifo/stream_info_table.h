// The description of one DVD program chain's audio and subpicture streams.
// The whole record crosses the control interface as a block of bytes, so its
// layout is fixed to the byte: 32-bit little-endian integers, unsigned bytes,
// zero-terminated 8-bit texts. Every offset below is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacity of the entry arrays (far more than a program chain can list).
constexpr int32_t kStreamInfoEntries = 64;
// Colours of a subpicture palette.
constexpr int32_t kPaletteColours = 16;

struct SubpictureStreamInfo {
  uint8_t streamId;     // PES stream id: always 0xBD, private stream 1
  uint8_t substreamId;  // 0x20 + subpicture stream number
  char label[322];      // "<language>[0x<substreamId>]"
};

struct AudioStreamInfo {
  uint8_t streamId;       // PES stream id: 0xBD for private stream 1, 0 for MPEG audio
  uint8_t substreamId;    // sub-stream id, or the MPEG audio stream id 0xC0 + n
  uint8_t reserved1[2];   // 0
  int32_t kind;           // KIND_AC3 or KIND_LPCM once tagged; other codings leave it
  char label[256];        // "<coding>[0x<substreamId>] - <language>"
  uint8_t channels;       // 1-8
  uint8_t sampleRateKHz;  // 48 or 96
  uint8_t reserved2[62];  // 0
};

struct YCrCbColour {
  uint8_t y;
  uint8_t cr;
  uint8_t cb;
};

struct StreamInfoTable {
  int32_t audioCount;                                  // valid entries at the start of `audio`
  int32_t subpictureCount;                             // valid entries at the start of `subpictures`
  SubpictureStreamInfo subpictures[kStreamInfoEntries];
  AudioStreamInfo audio[kStreamInfoEntries];
  YCrCbColour palette[kPaletteColours];                // subpicture colours of the chain
  uint8_t hasAc3;                                      // 1 once an entry was tagged KIND_AC3
  uint8_t hasLpcm;                                     // 1 once an entry was tagged KIND_LPCM
  uint8_t reserved[62];                                // 0
};

static_assert(sizeof(SubpictureStreamInfo) == 324, "SubpictureStreamInfo is 324 bytes");
static_assert(offsetof(SubpictureStreamInfo, streamId) == 0, "streamId at 0");
static_assert(offsetof(SubpictureStreamInfo, substreamId) == 1, "substreamId at 1");
static_assert(offsetof(SubpictureStreamInfo, label) == 2, "label at 2");

static_assert(sizeof(AudioStreamInfo) == 328, "AudioStreamInfo is 328 bytes");
static_assert(offsetof(AudioStreamInfo, streamId) == 0, "streamId at 0");
static_assert(offsetof(AudioStreamInfo, substreamId) == 1, "substreamId at 1");
static_assert(offsetof(AudioStreamInfo, reserved1) == 2, "reserved at 2");
static_assert(offsetof(AudioStreamInfo, kind) == 4, "kind at 4");
static_assert(offsetof(AudioStreamInfo, label) == 8, "label at 8");
static_assert(offsetof(AudioStreamInfo, channels) == 264, "channels at 264");
static_assert(offsetof(AudioStreamInfo, sampleRateKHz) == 265, "sampleRateKHz at 265");
static_assert(offsetof(AudioStreamInfo, reserved2) == 266, "reserved at 266");

static_assert(sizeof(YCrCbColour) == 3, "a colour is 3 bytes");

static_assert(sizeof(StreamInfoTable) == 41848, "StreamInfoTable is 41848 bytes");
static_assert(offsetof(StreamInfoTable, audioCount) == 0, "audioCount at 0");
static_assert(offsetof(StreamInfoTable, subpictureCount) == 4, "subpictureCount at 4");
static_assert(offsetof(StreamInfoTable, subpictures) == 8, "subpictures at 8");
static_assert(offsetof(StreamInfoTable, audio) == 20744, "audio at 20744");
static_assert(offsetof(StreamInfoTable, palette) == 41736, "palette at 41736");
static_assert(offsetof(StreamInfoTable, hasAc3) == 41784, "hasAc3 at 41784");
static_assert(offsetof(StreamInfoTable, hasLpcm) == 41785, "hasLpcm at 41785");
static_assert(offsetof(StreamInfoTable, reserved) == 41786, "reserved at 41786");

// Makes `table` a new table: all zero except the default palette.
void InitStreamInfoTable(StreamInfoTable* table);

// Writes the default palette: colour 0 black, colours 1-15 white (Y 255),
// all with neutral chroma (Cr 128, Cb 128).
void SetDefaultPalette(YCrCbColour palette[kPaletteColours]);
