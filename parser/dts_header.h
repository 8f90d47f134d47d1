// Reading the core frame header of a DTS stream (the 16-bit big-endian form
// DVDs carry) into a wave format.
#pragma once

#include "platform.h"

// The wave format tag of DTS as DVD decoders take it (the SDK's
// WAVE_FORMAT_DTS is an older tag, 0x0008).
constexpr WORD WAVE_FORMAT_DTS_DVD = 0x2001;

// Bytes of a core header read from its sync word: sync (4), then up to the
// LFE flag.
constexpr LONG kDtsCoreHeaderBytes = 11;

// Sample rates by SFREQ; 0 for the reserved codes.
extern const DWORD DtsSampleRates[16];
// Bit rates in bit/s by RATE; 0 for open, variable and lossless.
extern const DWORD DtsBitRates[32];
// Channels by AMODE 0-15 (the LFE channel not counted).
extern const BYTE DtsChannels[16];

// Whether the four bytes at s are the core sync word 7F FE 80 01.
inline bool IsDtsSync(const BYTE* s) { return s[0] == 0x7F && s[1] == 0xFE && s[2] == 0x80 && s[3] == 0x01; }

// Reads the core header from its sync word (kDtsCoreHeaderBytes bytes at s)
// into a WAVEFORMATEX: channels from AMODE and the LFE flag, the rate from
// SFREQ, the bit rate from RATE, the frame's bytes as block. False for a
// reserved rate, a user-defined channel arrangement or a frame shorter
// than the syntax allows.
bool ParseDtsCoreHeader(const BYTE* s, WAVEFORMATEX* pFormat);

// The first core sync word in cb bytes whose whole header lies inside
// them; -1 for none.
LONG FindDtsCoreHeader(const BYTE* p, LONG cb);
