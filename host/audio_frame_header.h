// The frame headers of the two compressed audio codings a recording
// carries, read only as far as the host needs them: whether a header is
// valid and how long its frame is, so that a stream can be started at a
// frame (and a chance look-alike in the middle of a frame told apart by
// the next header where that lies in reach). Every read is bounded by the
// count of bytes available.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio_frame_header {

// The fields of an MPEG audio frame header the host uses.
struct MpegAudioHeader {
  int layer = 0;          // 1-3
  bool bMpeg1 = false;    // ID bit set: MPEG-1 (else MPEG-2 or 2.5)
  int sampleRate = 0;     // Hz
  int bitRateKbps = 0;    // 0: free format
  int channels = 0;       // 1 for single channel, else 2
  size_t frameBytes = 0;  // 0: free format, the length is not stated
};
// Reads the MPEG audio header at p (11-bit sync, layers I-III of MPEG-1,
// MPEG-2 and 2.5): false when the bytes are no valid header. Needs 4 bytes.
bool ParseMpegAudioHeader(const uint8_t* p, size_t cb, MpegAudioHeader* pHeader);

// The fields of an AC-3 sync frame header the host uses.
struct Ac3Header {
  int sampleRate = 0;     // Hz
  int bitRateKbps = 0;
  size_t frameBytes = 0;  // never 0 for a valid header
};
// Reads the AC-3 header at p (sync word 0B 77, or 77 0B byte-swapped):
// false when the bytes are no valid header. Needs 5 bytes (6 swapped).
bool ParseAc3Header(const uint8_t* p, size_t cb, Ac3Header* pHeader);

// AC-3 (sync word 0B 77, or 77 0B byte-swapped): the frame's length in
// bytes, or 0 when the bytes at p are no valid header. Needs 5 bytes.
size_t Ac3FrameBytes(const uint8_t* p, size_t cb);
// MPEG audio (11-bit sync, layers I-III of MPEG-1, MPEG-2 and 2.5): the
// frame's length in bytes, or 0 when the bytes at p are no valid header or
// the frame's length is not stated (free format). Needs 4 bytes.
size_t MpegAudioFrameBytes(const uint8_t* p, size_t cb);

}  // namespace audio_frame_header
