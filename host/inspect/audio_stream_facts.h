// The facts of an audio stream from its own headers: AC-3 (channels and
// layout from acmod and lfeon, sample rate, bit rate), DTS (the same from
// its core header), MPEG audio (layer,
// channels, sample rate, bit rate) and DVD LPCM (channels, sample rate,
// bits per sample, from the private header). Bounded reads only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/inspect/stream_facts.h"

// The first AC-3 sync frame header in [p, p + cb) (sync word 0B 77).
bool ReadAc3Facts(const uint8_t* p, size_t cb, StreamFacts* pFacts);
// The first MPEG audio frame header in [p, p + cb): one whose 11 sync bits
// and fields are valid and that the next frame's header confirms where the
// bytes reach it.
bool ReadMpegAudioFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts);
// The DVD LPCM private header that starts a private-stream-1 payload: the
// sub-stream id, frame count, first access unit pointer, then the byte of
// emphasis and frame number and the byte of word length, rate and channels.
// The first DTS core frame header in [p, p + cb) (sync 7F FE 80 01, the
// 16-bit big-endian form DVDs carry): channels and layout from AMODE and
// the LFE flag, sample rate, bit rate.
bool ReadDtsFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts);
bool ReadLpcmFacts(const uint8_t* p, size_t cb, StreamFacts* pFacts);
