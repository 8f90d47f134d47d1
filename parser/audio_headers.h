// Reading MPEG audio, AC-3 and DVD LPCM headers into wave formats.
#pragma once

#include <cstddef>

#include "mpeg/ac3_header.h"
#include "platform.h"

// The AC-3 wave format: a WAVEFORMATEX with cbSize 5 and five bytes behind.
#pragma pack(push, 1)
struct Ac3WaveFormat {
  WAVEFORMATEX wfx;
  BYTE bBigEndian;    // 1: sync word stored as 0B 77; 0: byte-swapped 77 0B
  BYTE reserved[4];   // always 0
};
#pragma pack(pop)
static_assert(sizeof(Ac3WaveFormat) == 23, "the AC-3 wave format is 23 bytes");
static_assert(offsetof(Ac3WaveFormat, bBigEndian) == 18, "layout");

constexpr WORD WAVE_FORMAT_AC3_DVD = 0x2000;

// Reads the four bytes h of an MPEG-1 audio frame header. False without the
// 11 sync bits, for a reserved sampling frequency or layer, a bad bitrate
// index, or MPEG-2 LSF.
bool ParseMpegAudioHeader(const BYTE* h, MPEG1WAVEFORMAT* pFormat);
// Bytes of the frame whose header is h (padding slot included); 0 for the
// free format, whose frames have no length in their header.
LONG MpegAudioFrameBytes(const BYTE* h);
// Where the frame header is in cb bytes of an MPEG audio payload: 0 when
// the payload begins with one; otherwise the first header inside it that
// the next frame's header, a frame length further on, confirms (same layer
// and sampling frequency); -1 when there is none. A recording cut at a pack
// boundary starts its first audio packet mid-frame, and its first bytes
// are no header.
LONG FindMpegAudioHeader(const BYTE* p, LONG cb);

// Reads an AC-3 header from its sync word, which is 0B 77 or 77 0B; the
// caller guarantees 6 bytes from s when byte-swapped, 5 otherwise. False for
// a frame size code of 38 or more.
bool ParseAc3Header(const BYTE* s, Ac3WaveFormat* pFormat);
// Bytes an AC-3 header needs from its sync word, by sync byte order.
inline LONG Ac3HeaderBytes(const BYTE* s) { return LONG(mpeg::Ac3HeaderBytes(s)); }
// Whether two bytes are an AC-3 sync word in either byte order.
using mpeg::IsAc3Sync;

// Reads the DVD LPCM private header q0..q6 (only q5 matters: word length,
// sampling frequency, channels).
void ParseLpcmHeader(const BYTE* q, WAVEFORMATEX* pFormat);
// DVD LPCM of 16, 20 or 24-bit samples as its packs carry them.
WAVEFORMATEX LpcmFormat(WORD channels, DWORD rate, WORD bits);

// The formats of streams created without data, for c channels at r Hz.
Ac3WaveFormat ForcedAc3Format(WORD channels, DWORD rate);
WAVEFORMATEX ForcedLpcmFormat(WORD channels, DWORD rate);
