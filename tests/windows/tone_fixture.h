// The MPEG audio fixture of the tests that feed Wine's own filters directly
// (tests/data/mpeg_audio/tone.mp2, made by make_tone.sh): two seconds of a
// tone as an MPEG-1 Layer II elementary stream, and the media type a
// splitter gives such a stream.
#pragma once

#include <vector>

#include "platform/base/media_type.h"

// 48 kHz, stereo, 192 kbit/s: 84 frames of 576 bytes and 1,152 samples.
constexpr size_t kToneFrameBytes = 576;
constexpr size_t kToneFrames = 84;
constexpr REFERENCE_TIME kToneFrameDuration = 240000;  // 24 ms
// One frame decoded to 16-bit stereo PCM.
constexpr size_t kPcmFrameBytes = 1152 * 2 * 2;

// The fixture's bytes; empty when it cannot be read.
std::vector<BYTE> ToneBytes();
// MEDIATYPE_Audio / MEDIASUBTYPE_MPEG1AudioPayload with the MPEG1WAVEFORMAT
// of the fixture's header.
CMediaType ToneType();
