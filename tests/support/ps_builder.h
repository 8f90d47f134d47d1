// Builds MPEG-2 program-stream bytes for tests, benchmarks and fuzz seeds:
// packs, system headers, PES packets, and the elementary-stream headers the
// parser's detectors read. Every field a test may want to vary is a
// parameter; everything else gets a plausible fixed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor_test {

using Bytes = std::vector<uint8_t>;

// Concatenation helpers.
Bytes Concat(std::initializer_list<Bytes> parts);
void Append(Bytes* out, const Bytes& part);

// The 5-byte PTS field; prefix is the 4-bit '0010' (PTS only) or '0011'.
Bytes PtsField(uint64_t pts, uint8_t prefix = 0x2);

// MPEG-2 pack header: 14 bytes plus `stuffing` 0xFF bytes.
Bytes PackHeader(uint64_t scr = 0, uint8_t stuffing = 0);
// MPEG-1 pack header: 12 bytes.
Bytes Mpeg1PackHeader(uint64_t scr = 0);
// System header listing the given stream ids (3 bytes per entry).
Bytes SystemHeader(const std::vector<uint8_t>& streamIds);
// Program end code 00 00 01 B9.
Bytes ProgramEnd();

struct PesOptions {
  std::optional<uint64_t> pts;     // PTS to carry
  uint8_t extraHeaderBytes = 0;    // stuffing in the optional header
  bool breakPtsMarker = false;     // clear the marker bit of the PTS's third byte
};
// One PES packet. Streams without optional header (0xBE, 0xBF, ...) get the
// payload right after the length field.
Bytes PesPacket(uint8_t streamId, const Bytes& payload, const PesOptions& options = {});
inline Bytes PesPacket(uint8_t streamId, const Bytes& payload, uint64_t pts) {
  PesOptions o;
  o.pts = pts;
  return PesPacket(streamId, payload, o);
}
// What an MPEG-1 system stream's packet header carries.
struct Mpeg1PesOptions {
  uint8_t stuffing = 0;            // 0xFF bytes first
  bool stdBuffer = false;          // the 2-byte STD buffer field
  std::optional<uint64_t> pts;     // PTS to carry
  std::optional<uint64_t> dts;     // DTS too (only with a PTS)
};
// One packet of an MPEG-1 system stream: stuffing, STD buffer, then the
// PTS, the PTS and DTS, or the single byte 0x0F.
Bytes Mpeg1PesPacket(uint8_t streamId, const Bytes& payload, const Mpeg1PesOptions& options = {});
// A padding-stream packet (0xBE) of exactly `totalBytes` bytes (at least 6).
Bytes PaddingPacket(size_t totalBytes);

struct SequenceFields {
  uint16_t width = 720;            // horizontal_size_value (12 bits)
  uint16_t height = 576;           // vertical_size_value (12 bits)
  uint8_t aspect = 2;              // aspect_ratio_information
  uint8_t frameRate = 3;           // frame_rate_code
  uint32_t bitRateValue = 20000;   // 18 bits, units of 400 bit/s
  bool marker = true;              // the marker bit behind bit_rate_value
  bool intraMatrix = false;        // load_intra_quantiser_matrix (+64 bytes)
  bool nonIntraMatrix = false;     // load_non_intra_quantiser_matrix (+64 bytes)
};
Bytes SequenceHeader(const SequenceFields& f = {});

struct ExtensionFields {
  uint8_t identifier = 1;          // extension_start_code_identifier
  uint8_t profile = 4;             // profile_identification (Main)
  uint8_t level = 8;               // level_identification (Main)
  uint8_t hSizeExt = 0;            // horizontal_size_extension (2 bits)
  uint8_t vSizeExt = 0;            // vertical_size_extension (2 bits)
  uint16_t bitRateExt = 0;         // bit_rate_extension (12 bits)
};
Bytes SequenceExtension(const ExtensionFields& f = {});
// GOP and picture start codes (bare, with a few bytes of header).
Bytes GopHeader();
Bytes PictureHeader();
// A video payload of `size` bytes: sequence header, extension, GOP,
// picture, then filler without start codes.
Bytes VideoPayload(size_t size, const SequenceFields& seq = {}, const ExtensionFields& ext = {});
// Picture data without any sequence header: picture start code and filler.
Bytes VideoPictureData(size_t size);

// An MPEG audio frame starting with the four header bytes, `size` bytes long.
Bytes MpegAudioFrame(uint8_t h0, uint8_t h1, uint8_t h2, uint8_t h3, size_t size = 64);
// An AC-3 frame: sync word, crc, fscod/frmsizecod, then filler; stored
// byte-swapped when `swapped`. `size` is rounded up to an even count.
Bytes Ac3Frame(uint8_t fscod, uint8_t frmsizecod, bool swapped = false, size_t size = 64);
// The 4-byte DVD AC-3 private header: sub-stream, frame count, pointer.
// What a DTS core frame header carries.
struct DtsFields {
  uint8_t amode = 2;            // channel arrangement: 2 is L/R
  uint8_t sfreq = 13;           // 48 kHz
  uint8_t rate = 15;            // 768 kbit/s
  uint8_t lff = 0;              // LFE: 0 none, 1 or 2 present
  uint16_t frameBytes = 1024;   // FSIZE + 1; the frame is this long
};
// A DTS core frame (16-bit big-endian, sync 7F FE 80 01) of frameBytes bytes.
Bytes DtsFrame(const DtsFields& f = {});
Bytes DvdAc3Header(uint8_t substream, uint8_t frames = 1, uint16_t firstAccessUnit = 5);
// A DVD LPCM payload: 7-byte private header with q5, then sample bytes.
Bytes LpcmPayload(uint8_t substream, uint8_t q5, size_t sampleBytes = 32);
// A subpicture payload: sub-stream byte, then data.
Bytes SubpicturePayload(uint8_t substream, size_t dataBytes = 32);
// Filler bytes that contain no 00 00 01 and no AC-3 sync word.
Bytes Filler(size_t size, uint8_t seed = 0x11);

// A DVD-like stream of about `bytes` bytes in 2048-byte packs: video with a
// sequence header in the first packet of every 16th pack, AC-3 0x80, LPCM
// 0xA0 and subpicture 0x20 packets interleaved, stamps advancing, and a
// program end code.
Bytes DvdLikeStream(size_t bytes);

}  // namespace qor_test
