#include "ifo/chain_streams.h"

#include <cstring>

#include "ifo/audio_coding.h"
#include "mpeg/big_endian_reader.h"
#include "ifo/language_names.h"

namespace {

// VTSI: first byte of the video attributes.
constexpr size_t kVtsiVideoAttributes = 0x200;
// VTSI: audio stream count, then 8 attribute records of 8 bytes.
constexpr size_t kVtsiAudioCount = 0x202;
constexpr size_t kVtsiAudioAttributes = 0x204;
constexpr size_t kAudioAttributesSize = 8;
// VTSI: subpicture stream count, then 32 attribute records of 6 bytes.
constexpr size_t kVtsiSubpictureCount = 0x254;
constexpr size_t kVtsiSubpictureAttributes = 0x256;
constexpr size_t kSubpictureAttributesSize = 6;

// PGC: 8 audio stream controls of 2 bytes, 32 subpicture controls of 4
// bytes, then (after other fields) 16 palette entries of 4 bytes.
constexpr size_t kPgcAudioControls = 0x0C;
constexpr size_t kPgcSubpictureControls = 0x1C;
constexpr size_t kPgcPalette = 0xA4;

// Video attributes byte 0: bit 0 keeps only the 4:3 subpicture numbers,
// bit 1 drops the pan&scan numbers.
constexpr uint8_t kVideoOnly4By3 = 0x01;
constexpr uint8_t kVideoNoPanScan = 0x02;

// Stream control byte 0, bit 7: the stream is available in this chain.
constexpr uint8_t kControlAvailable = 0x80;

// No attribute index taken yet.
constexpr int kNoIndex = -1;

// Offers subpicture stream number `n` to control index `k`: a number below
// its index is ignored, a later index overwrites an earlier one.
void Offer(int* indexOf, int n, int k) {
  if (n >= k) indexOf[n] = k;
}

// Whether two coding modes put their streams in the same place: the same
// stream id and the same sub-stream ids for the same numbers.
bool SameStreamIds(uint8_t mode1, uint8_t mode2) {
  return AudioStreamIds[mode1].streamId == AudioStreamIds[mode2].streamId &&
         AudioStreamIds[mode1].substreamBase == AudioStreamIds[mode2].substreamBase;
}

// Appends stream number n, described by attribute index k, to the list.
void ListAudio(CBigEndianReader& vtsi, uint32_t k, int n, ChainStreams* out) {
  vtsi.Seek(kVtsiAudioAttributes + kAudioAttributesSize * k);
  // Byte 0: coding mode (bits 7-5); byte 1: frequency code (bits 5-4),
  // channels - 1 (bits 2-0); bytes 2-3: language code.
  const uint8_t mode = vtsi.ReadU8() >> 5;
  const uint8_t format = vtsi.ReadU8();
  const uint8_t language0 = vtsi.ReadU8();
  const uint8_t language1 = vtsi.ReadU8();
  ChainAudio& audio = out->audio[out->audioCount++];
  audio.languageName = LookupLanguageName(language0, language1);
  audio.codingName = AudioCodingNames[mode];
  audio.channels = static_cast<uint8_t>((format & 0x07) + 1);
  audio.frequencyCode = static_cast<uint8_t>((format >> 4) & 0x03);
  audio.streamId = AudioStreamIds[mode].streamId;
  audio.substreamId = static_cast<uint8_t>(AudioStreamIds[mode].substreamBase + n);
}

void DecodeAudio(CBigEndianReader& vtsi, CBigEndianReader& chain, ChainStreams* out) {
  vtsi.Seek(kVtsiAudioCount);
  uint32_t count = vtsi.ReadU16();
  if (count > kChainAudioStreams) count = kChainAudioStreams;

  // Byte 0 of each attribute record: the coding mode (bits 7-5).
  uint8_t modes[kChainAudioStreams] = {};
  for (uint32_t k = 0; k < count; ++k) {
    vtsi.Seek(kVtsiAudioAttributes + kAudioAttributesSize * k);
    modes[k] = static_cast<uint8_t>(vtsi.ReadU8() >> 5);
  }
  // Streams are keyed by where they travel (coding and number): authoring
  // tools may number each coding from 0, so AC-3, LPCM and MPEG audio can
  // all be stream 0. A number below the stream's index among the title
  // set's streams of its coding is ignored; a later index overwrites an
  // earlier one of the same coding and number. With one number space for
  // all codings, as on commercial discs, this is the number-below-index
  // rule as it always was.
  int numberOf[kChainAudioStreams];  // by attribute index: the number it describes, or kNoIndex
  for (int& number : numberOf) number = kNoIndex;
  for (uint32_t k = 0; k < count; ++k) {
    chain.Seek(kPgcAudioControls + 2 * k);
    // Byte 0: available (bit 7), stream number (bits 2-0); byte 1 unused.
    const uint8_t control = chain.ReadU8();
    if (!(control & kControlAvailable)) continue;
    const int number = control & 0x07;
    int indexInCoding = 0;
    for (uint32_t j = 0; j < k; ++j) indexInCoding += SameStreamIds(modes[j], modes[k]) ? 1 : 0;
    if (number < indexInCoding) continue;
    for (uint32_t j = 0; j < k; ++j) {
      if (numberOf[j] == number && SameStreamIds(modes[j], modes[k])) numberOf[j] = kNoIndex;
    }
    numberOf[k] = number;
  }
  // Listed by ascending number, and within a number by attribute index.
  for (int n = 0; n < kChainAudioStreams; ++n) {
    for (uint32_t k = 0; k < count; ++k) {
      if (numberOf[k] == n) ListAudio(vtsi, k, n, out);
    }
  }
}

void DecodeSubpictures(CBigEndianReader& vtsi, CBigEndianReader& chain, ChainStreams* out) {
  vtsi.Seek(kVtsiVideoAttributes);
  const uint8_t video = vtsi.ReadU8();
  vtsi.Seek(kVtsiSubpictureCount);
  uint32_t count = vtsi.ReadU16();
  if (count > kChainSubpictureStreams) count = kChainSubpictureStreams;

  int indexOf[kChainSubpictureStreams];
  for (int& index : indexOf) index = kNoIndex;
  for (uint32_t k = 0; k < count; ++k) {
    chain.Seek(kPgcSubpictureControls + 4 * k);
    // Byte 0: available (bit 7) and the 4:3 number (bits 4-0); bytes 1-3:
    // the wide, letterbox and pan&scan numbers (bits 4-0).
    const uint8_t control0 = chain.ReadU8();
    const uint8_t wide = chain.ReadU8() & 0x1F;
    const uint8_t letterbox = chain.ReadU8() & 0x1F;
    const uint8_t panScan = chain.ReadU8() & 0x1F;
    if (!(control0 & kControlAvailable)) continue;
    const int index = static_cast<int>(k);
    if (video & kVideoOnly4By3) {
      Offer(indexOf, control0 & 0x1F, index);
    } else {
      Offer(indexOf, letterbox, index);
      Offer(indexOf, wide, index);
      if (!(video & kVideoNoPanScan)) Offer(indexOf, panScan, index);
    }
  }

  for (int n = 0; n < kChainSubpictureStreams; ++n) {
    if (indexOf[n] == kNoIndex) continue;
    // Bytes 2-3 of the attributes: language code.
    vtsi.Seek(kVtsiSubpictureAttributes + kSubpictureAttributesSize * static_cast<size_t>(indexOf[n]) + 2);
    const uint8_t language0 = vtsi.ReadU8();
    const uint8_t language1 = vtsi.ReadU8();
    ChainSubpicture& subpicture = out->subpictures[out->subpictureCount++];
    subpicture.languageName = LookupLanguageName(language0, language1);
    subpicture.substreamId = static_cast<uint8_t>(0x20 + n);
  }
  out->subpictureListed = out->subpictureCount > 0;
}

void DecodePalette(CBigEndianReader& chain, ChainStreams* out) {
  chain.Seek(kPgcPalette);
  for (YCrCbColour& colour : out->palette) {
    chain.Skip(1);  // reserved
    colour.y = chain.ReadU8();
    colour.cr = chain.ReadU8();
    colour.cb = chain.ReadU8();
  }
}

}  // namespace

bool DecodeChainStreams(const uint8_t* vtsi, size_t vtsiSize, const uint8_t* chain, size_t chainSize,
                        ChainStreams* out) {
  if (out == nullptr) return false;
  std::memset(out, 0, sizeof(*out));
  if (vtsi == nullptr || chain == nullptr) return false;
  CBigEndianReader vtsiReader(vtsi, vtsiSize);
  CBigEndianReader chainReader(chain, chainSize);
  // The palette is the last fixed field: a chain too short for it is cut
  // off, and nothing it seems to say can be trusted.
  if (!chainReader.Seek(kPgcPalette + 4 * kPaletteColours)) return false;
  DecodeAudio(vtsiReader, chainReader, out);
  DecodeSubpictures(vtsiReader, chainReader, out);
  DecodePalette(chainReader, out);
  if (!vtsiReader.Ok() || !chainReader.Ok()) {
    std::memset(out, 0, sizeof(*out));
    return false;
  }
  return true;
}
