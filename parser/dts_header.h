// Reading the core frame header of a DTS stream (the 16-bit big-endian form
// DVDs carry) into a wave format.
#pragma once

#include "mpeg/dts_header.h"
#include "platform.h"

// The wave format tag of DTS as DVD decoders take it (the SDK's
// WAVE_FORMAT_DTS is an older tag, 0x0008).
constexpr WORD WAVE_FORMAT_DTS_DVD = 0x2001;

// Bytes of a core header read from its sync word: sync (4), then up to the
// LFE flag.
constexpr LONG kDtsCoreHeaderBytes = LONG(mpeg::kDtsCoreHeaderBytes);

// Whether the four bytes at s are the core sync word 7F FE 80 01.
using mpeg::IsDtsSync;

// Reads the core header from its sync word (kDtsCoreHeaderBytes bytes at s)
// into a WAVEFORMATEX: channels from AMODE and the LFE flag, the rate from
// SFREQ, the bit rate from RATE, the frame's bytes as block. False for a
// reserved rate, a user-defined channel arrangement or a frame shorter
// than the syntax allows.
bool ParseDtsCoreHeader(const BYTE* s, WAVEFORMATEX* pFormat);

// The first core sync word in cb bytes whose whole header lies inside
// them; -1 for none.
LONG FindDtsCoreHeader(const BYTE* p, LONG cb);
