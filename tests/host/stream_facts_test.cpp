// The bitstream readers of probe: what the first sequence header, AC-3
// frame, MPEG audio frame or LPCM private header says, from headers built
// field by field, and what a damaged or cut header gives (nothing).
#include <gtest/gtest.h>

#include <vector>

#include "host/inspect/audio_stream_facts.h"
#include "host/inspect/video_stream_facts.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The defaults describe a PAL header: aspect code 2 is 4:3, rate code 3 is 25 fps, and 20000 units
// of 400 bit/s make the 8000000 the cases expect.
struct SequenceFields {
  int width = 720, height = 576, aspect = 2, rate = 3;
  uint32_t bitRateValue = 20000;
  bool marker = true, intraMatrix = false, nonIntraMatrix = false;
};

Bytes SequenceHeader(const SequenceFields& f) {
  // Width and height are 12 bits each and share byte 5: 720 x 576 is 0x2D0 and 0x240, packed as 2D
  // 02 40. The 18-bit rate value spreads over bytes 8 to 10, with the marker bit right below its
  // last two bits.
  Bytes b = {0, 0, 1, 0xB3, uint8_t(f.width >> 4), uint8_t(((f.width & 15) << 4) | (f.height >> 8)),
             uint8_t(f.height), uint8_t((f.aspect << 4) | f.rate), uint8_t(f.bitRateValue >> 10),
             uint8_t(f.bitRateValue >> 2), uint8_t(((f.bitRateValue & 3) << 6) | (f.marker ? 0x20 : 0) | 0x1F),
             uint8_t(0xF8 | (f.intraMatrix ? 2 : 0) | (f.nonIntraMatrix && !f.intraMatrix ? 1 : 0))};
  // The intra flag is followed at once by the matrix, so the matrix starts in the lowest bit of
  // byte 11 and runs one bit out of step. Its last byte therefore has a spare low bit, which
  // carries the non-intra flag. Without an intra matrix that flag sits in byte 11 itself.
  if (f.intraMatrix) {
    b.insert(b.end(), 63, 0x10);
    b.push_back(uint8_t(0x10 | (f.nonIntraMatrix ? 1 : 0)));
  }
  // This matrix is byte-aligned in both cases. With both matrices the header is 12 + 64 + 64 = 140
  // bytes long.
  if (f.nonIntraMatrix) b.insert(b.end(), 64, 0x10);
  return b;
}

// profile 4 (Main), level 8 (Main) by default.
Bytes SequenceExtension(int profile = 4, int hExt = 0, int vExt = 0, int bitRateExt = 0, int n = 0, int d = 0) {
  // The extension parts are the high bits of header fields. A bitRateExt of 3 adds 3 << 18 to the
  // header's 20000, in units of 400 bit/s. The frame rate is multiplied by (n + 1) / (d + 1), so n
  // = 1, d = 0 turns 25 into 50.
  return {0, 0, 1, 0xB5, uint8_t(0x10 | profile), uint8_t(0x80 | 0x08 | 0x02 | (hExt >> 1)),
          uint8_t(((hExt & 1) << 7) | (vExt << 5) | (bitRateExt >> 7)), uint8_t(((bitRateExt & 0x7F) << 1) | 1), 0x00,
          uint8_t((n << 5) | d)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Works on its own copy. n must not exceed the size, since resize would then append zeros instead
// of cutting.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// A start code other than the extension's right behind the sequence header is what marks the
// stream as MPEG-1; a header with nothing behind it stays undecided.
const Bytes kGop = {0, 0, 1, 0xB8, 0, 8, 0, 0};

// When ok is false the fields after it are not compared. A bitRate of 0 stands for variable, and
// an empty profile goes with MPEG-1, which has no extension to name one.
struct VideoCase {
  const char* name;
  Bytes bytes;
  bool ok;
  const char* codec;
  int width, height;
  const char* dar;
  int num, den;
  int64_t bitRate;
  const char* profile;
};

TEST(StreamFacts, VideoSequenceHeaders) {
  SequenceFields hd;
  hd.width = 1920;
  hd.height = 1080;
  hd.aspect = 3;
  hd.rate = 4;
  // Square samples make the display ratio that of the picture: 640:480 reduces to 4:3, as 352:288
  // of cif below reduces to 11:9.
  SequenceFields square;
  square.width = 640;
  square.height = 480;
  square.aspect = 1;
  SequenceFields vbr;
  // All 18 bits set. In MPEG-1 this value alone means a variable rate; the MPEG-2 cases try it
  // with the extension's 12 bits all set and all clear.
  vbr.bitRateValue = 0x3FFFF;
  SequenceFields matrices;
  matrices.intraMatrix = matrices.nonIntraMatrix = true;
  SequenceFields cif;
  cif.width = 352;
  cif.height = 288;
  cif.aspect = 1;
  // 576 lines of 0.9375 high pels are as high as 540 square ones, and 720:540 is 4:3.
  SequenceFields pal601;
  pal601.aspect = 8;  // MPEG-1: CCIR 601, 625 lines: pels 0.9375 high
  SequenceFields noMarker;
  noMarker.marker = false;
  SequenceFields rate0;
  rate0.rate = 0;
  // The cuts fall at chosen places: 11 bytes is one short of the fixed header, 12 + 6 keeps the
  // extension's profile but loses its frame rate fields, and 100 ends inside the second matrix,
  // which begins at byte 76. For the MPEG-1 ratio, 720 / (576 x 0.6735) is 2500:1347.
  const VideoCase cases[] = {
      {"PAL 4:3", Cat({SequenceHeader({}), SequenceExtension(), kGop}), true, "mpeg2video", 720, 576, "4:3", 25, 1,
       8000000, "Main"},
      {"behind a picture", Cat({Bytes{0, 0, 1, 0x00, 1, 2, 3}, SequenceHeader({}), SequenceExtension()}), true,
       "mpeg2video", 720, 576, "4:3", 25, 1, 8000000, "Main"},
      {"HD 16:9 29.97, size and rate extended",
       Cat({SequenceHeader(hd), SequenceExtension(1, 0, 0, 3, 0, 0)}), true, "mpeg2video", 1920, 1080, "16:9", 30000,
       1001, (20000 + (int64_t(3) << 18)) * 400, "High"},
      {"rate extension doubles", Cat({SequenceHeader({}), SequenceExtension(5, 0, 0, 0, 1, 0)}), true, "mpeg2video",
       720, 576, "4:3", 50, 1, 8000000, "Simple"},
      {"square samples", Cat({SequenceHeader(square), SequenceExtension()}), true, "mpeg2video", 640, 480, "4:3", 25,
       1, 8000000, "Main"},
      {"both matrices", Cat({SequenceHeader(matrices), SequenceExtension()}), true, "mpeg2video", 720, 576, "4:3", 25,
       1, 8000000, "Main"},
      {"MPEG-2 all ones: variable", Cat({SequenceHeader(vbr), SequenceExtension(4, 0, 0, 0xFFF)}), true, "mpeg2video",
       720, 576, "4:3", 25, 1, 0, "Main"},
      {"MPEG-2 header all ones, no extension: variable", Cat({SequenceHeader(vbr), SequenceExtension()}), true,
       "mpeg2video", 720, 576, "4:3", 25, 1, 0, "Main"},
      {"MPEG-1 CIF", Cat({SequenceHeader(cif), kGop}), true, "mpeg1video", 352, 288, "11:9", 25, 1, 8000000, ""},
      {"MPEG-1 601 pels", Cat({SequenceHeader(pal601), kGop}), true, "mpeg1video", 720, 576, "4:3", 25, 1, 8000000,
       ""},
      // Aspect code 2 of MPEG-1: pels 0.6735 high.
      {"MPEG-1 all ones: variable", Cat({SequenceHeader(vbr), kGop}), true, "mpeg1video", 720, 576, "2500:1347", 25, 1,
       0, ""},
      {"marker bit clear", Cat({SequenceHeader(noMarker), SequenceExtension()}), false, "", 0, 0, "", 0, 0, 0, ""},
      {"frame rate code 0", Cat({SequenceHeader(rate0), SequenceExtension()}), false, "", 0, 0, "", 0, 0, 0, ""},
      {"cut off", Cut(SequenceHeader({}), 11), false, "", 0, 0, "", 0, 0, 0,
       ""},
      // The extension in the next packet: not known yet, and not MPEG-1.
      {"header alone", SequenceHeader({}), false, "", 0, 0, "", 0, 0, 0, ""},
      {"extension cut off", Cut(Cat({SequenceHeader({}), SequenceExtension()}), 12 + 6), false, "", 0, 0, "", 0, 0,
       0, ""},
      {"matrix cut off", Cut(SequenceHeader(matrices), 100), false, "", 0, 0, "", 0, 0, 0, ""},
      {"no sequence header", Cat({kGop, Bytes(100, 0x55)}), false, "", 0, 0, "", 0, 0, 0, ""},
  };
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFacts f;
    // A wrong result ends the whole test here, so later cases do not run; the trace names the case
    // that failed.
    ASSERT_EQ(ReadVideoFacts(c.bytes.data(), c.bytes.size(), &f), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(f.codecName, c.codec);
    EXPECT_EQ(f.codecType, "video");
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.displayAspectRatio, c.dar);
    EXPECT_EQ(f.frameRateNum, c.num);
    EXPECT_EQ(f.frameRateDen, c.den);
    EXPECT_EQ(f.bitRate, c.bitRate);
    EXPECT_EQ(f.profile, c.profile);
  }
}

// An AC-3 frame's first 8 bytes: sync, crc, fscod/frmsizecod, bsid 8 /
// bsmod 0, then acmod and the fields behind it (mix levels, surround mode)
// and lfeon, packed from the top of byte 6.
Bytes Ac3Header(int fscod, int frmsizecod, int acmod, bool lfeon) {
  // Counts the bits in front of lfeon, beginning with the three of acmod.
  int bits = 3;
  uint32_t v = uint32_t(acmod) << 13;
  // A centre mix level is present when there is a centre channel beside others, so not for mono
  // (acmod 1).
  if ((acmod & 1) && acmod != 1) bits += 2;
  if (acmod & 4) bits += 2;
  if (acmod == 2) bits += 2;
  // For acmod 7, bits is 3 + 2 + 2 = 7, so lfeon is bit 8 and v becomes 0xE100. A reader that
  // skips the optional fields wrongly would miss it.
  if (lfeon) v |= 1u << (15 - bits);
  return {0x0B, 0x77, 0x12, 0x34, uint8_t((fscod << 6) | frmsizecod), 0x40, uint8_t(v >> 8), uint8_t(v)};
}

// layerOrBits is the layer for MPEG audio and the sample size for LPCM; the AC-3 rows leave it 0
// and nothing compares it.
struct AudioCase {
  const char* name;
  Bytes bytes;
  bool ok;
  const char* codec;
  int channels;
  const char* layout;
  int rate;
  int64_t bitRate;
  int layerOrBits;
};

// Leaves layerOrBits to the callers, because it belongs to a different field of the facts for each
// codec.
void ExpectAudio(const AudioCase& c, const StreamFacts& f) {
  EXPECT_EQ(f.codecName, c.codec);
  EXPECT_EQ(f.codecType, "audio");
  EXPECT_EQ(f.channels, c.channels);
  EXPECT_EQ(f.channelLayout, c.layout);
  EXPECT_EQ(f.sampleRate, c.rate);
  EXPECT_EQ(f.bitRate, c.bitRate);
}

TEST(StreamFacts, Ac3ChannelsFromAcmodAndLfeon) {
  // The LFE counts as a channel, so acmod 7 gives 5 or 6. Frame size codes come in pairs per bit
  // rate and end at 37, which makes 38 invalid, as is the reserved fscod 3.
  const AudioCase cases[] = {
      {"stereo 192k", Ac3Header(0, 20, 2, false), true, "ac3", 2, "stereo", 48000, 192000, 0},
      {"5.1 448k", Ac3Header(0, 30, 7, true), true, "ac3", 6, "5.1(side)", 48000, 448000, 0},
      {"5.0", Ac3Header(0, 30, 7, false), true, "ac3", 5, "5.0(side)", 48000, 448000, 0},
      {"mono 44.1k", Ac3Header(1, 12, 1, false), true, "ac3", 1, "mono", 44100, 96000, 0},
      {"dual mono", Ac3Header(0, 12, 0, false), true, "ac3", 2, "stereo", 48000, 96000, 0},
      {"3/0 + LFE", Ac3Header(0, 30, 3, true), true, "ac3", 4, "3.1", 48000, 448000, 0},
      {"2/2 + LFE", Ac3Header(2, 36, 6, true), true, "ac3", 5, "quad(side)+LFE", 32000, 640000, 0},
      {"3/1", Ac3Header(0, 24, 5, false), true, "ac3", 4, "4.0", 48000, 256000, 0},
      {"2/1", Ac3Header(0, 24, 4, false), true, "ac3", 3, "3.0(back)", 48000, 256000, 0},
      {"after a DVD header", Cat({Bytes{0x80, 1, 0, 5}, Ac3Header(0, 30, 2, false)}), true, "ac3", 2, "stereo", 48000,
       448000, 0},
      {"frmsizecod 38", Ac3Header(0, 38, 2, false), false, "", 0, "", 0, 0, 0},
      {"fscod 3", Ac3Header(3, 8, 2, false), false, "", 0, "", 0, 0, 0},
      {"cut off", Bytes{0x0B, 0x77, 0x12, 0x34, 0x14, 0x40, 0x40}, false, "", 0, "", 0, 0, 0},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFacts f;
    ASSERT_EQ(ReadAc3Facts(c.bytes.data(), c.bytes.size(), &f), c.ok);
    if (c.ok) ExpectAudio(c, f);
  }
}

// A run of MPEG audio frames of the header's length (zeros between headers).
Bytes MpegFrames(uint8_t h1, uint8_t h2, uint8_t h3, size_t frameBytes, int frames = 2) {
  // frameBytes must be at least 4, or the unsigned subtraction below wraps. Two frames are the
  // default so that a second header stands where the first one's length says.
  Bytes out;
  for (int i = 0; i < frames; ++i) {
    const Bytes frame = {0xFF, h1, h2, h3};
    out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), frameBytes - 4, 0x00);
  }
  return out;
}

TEST(StreamFacts, MpegAudioFrameHeaders) {
  // Layer II frames take 144 x bit rate / sample rate bytes: 144 x 224000 / 48000 = 672, and 480
  // at 160 kbit/s. A free format header gives no length to check a second header by, so that row
  // has a single frame and expects bit rate 0.
  const AudioCase cases[] = {
      // Layer II, 224 kbit/s, 48 kHz: 672-byte frames.
      {"layer 2 stereo", MpegFrames(0xFD, 0xB4, 0x04, 672), true, "mp2", 2, "stereo", 48000, 224000, 2},
      {"layer 2 mono", MpegFrames(0xFD, 0x94, 0xC0, 480), true, "mp2", 1, "mono", 48000, 160000, 2},
      // Layer III, 128 kbit/s, 44.1 kHz: 417 bytes without padding.
      {"layer 3", MpegFrames(0xFB, 0x90, 0x44, 417), true, "mp3", 2, "stereo", 44100, 128000, 3},
      // Layer I, 384 kbit/s, 48 kHz: 384-byte frames.
      {"layer 1", MpegFrames(0xFF, 0xC4, 0x00, 384), true, "mp1", 2, "stereo", 48000, 384000, 1},
      // MPEG-2 Layer III, 64 kbit/s, 24 kHz: 72 x 64000 / 24000 = 192 bytes.
      {"MPEG-2 layer 3", MpegFrames(0xF3, 0x84, 0x00, 192), true, "mp3", 2, "stereo", 24000, 64000, 3},
      // A payload that starts mid-frame with bytes that look like a header
      // (layer 1 at 32 kHz) that no second header confirms.
      {"mid-frame", Cat({Bytes{0xFF, 0xFF, 0x18, 0x00}, Bytes(20, 0x00), MpegFrames(0xFD, 0xB4, 0x04, 672)}), true,
       "mp2", 2, "stereo", 48000, 224000, 2},
      {"free format bit rate", MpegFrames(0xFD, 0x04, 0x04, 672, 1), true, "mp2", 2, "stereo", 48000, 0, 2},
      {"bitrate index 15", MpegFrames(0xFD, 0xF4, 0x04, 672), false, "", 0, "", 0, 0, 0},
      {"rate index 3", MpegFrames(0xFD, 0xBC, 0x04, 672), false, "", 0, "", 0, 0, 0},
      {"no sync", Bytes(2000, 0x55), false, "", 0, "", 0, 0, 0},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFacts f;
    ASSERT_EQ(ReadMpegAudioFacts(c.bytes.data(), c.bytes.size(), &f), c.ok);
    if (!c.ok) continue;
    ExpectAudio(c, f);
    EXPECT_EQ(f.layer, c.layerOrBits);
  }
}

TEST(StreamFacts, LpcmPrivateHeaders) {
  // q5 holds the word length in its top two bits, the rate code in the next two and the channel
  // count less one in the low three. 0x81 is thus 24 bits, 48 kHz, 2 channels: 48000 x 2 x 24 =
  // 2304000 bit/s.
  auto header = [](uint8_t sub, uint8_t q5) { return Bytes{sub, 1, 0, 4, 0, q5, 0x80}; };
  const AudioCase cases[] = {
      {"16-bit stereo 48k", header(0xA0, 0x01), true, "pcm_dvd", 2, "stereo", 48000, 1536000, 16},
      {"24-bit stereo 48k", header(0xA1, 0x81), true, "pcm_dvd", 2, "stereo", 48000, 2304000, 24},
      {"20-bit mono 96k", header(0xA0, 0x50), true, "pcm_dvd", 1, "mono", 96000, 1920000, 20},
      {"16-bit 6 channels", header(0xA7, 0x05), true, "pcm_dvd", 6, "5.1", 48000, 4608000, 16},
      {"word length 3", header(0xA0, 0xC1), false, "", 0, "", 0, 0, 0},
      {"rate code 2", header(0xA0, 0x21), false, "", 0, "", 0, 0, 0},
      {"not an LPCM sub-stream", header(0x80, 0x01), false, "", 0, "", 0, 0, 0},
      {"cut off", Bytes{0xA0, 1, 0, 4, 0, 1}, false, "", 0, "", 0, 0, 0},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFacts f;
    ASSERT_EQ(ReadLpcmFacts(c.bytes.data(), c.bytes.size(), &f), c.ok);
    if (!c.ok) continue;
    ExpectAudio(c, f);
    EXPECT_EQ(f.bitsPerSample, c.layerOrBits);
  }
}

}  // namespace
