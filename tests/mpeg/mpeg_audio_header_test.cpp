// The MPEG audio frame header: every field, each version's tables, and the
// codes the reader refuses against those it leaves to its callers.
#include "mpeg/mpeg_audio_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct HeaderCase {
  const char* name;
  Bytes header;
  mpeg::MpegAudioVersion version;
  int layer;
  int kbps;
  int rate;
  int samples;
  // Bit rate times samples, over the rate, in whole slots: 144 * 192000 / 48000 = 576, and padding
  // adds one slot to make 577. For layer I, 12 * 32000 / 44100 rounds down to 8 slots of 4 bytes,
  // 32 in all. The rounding must come before the multiplication by 4.
  size_t frameBytes;
};

const HeaderCase kHeaders[] = {
    // FF FD: MPEG-1 layer II, no CRC; A4: 192 kbit/s, 48 kHz.
    {"Mpeg1Layer2", {0xFF, 0xFD, 0xA4, 0x04}, mpeg::MPEG_AUDIO_VERSION_1, 2, 192, 48000, 1152, 576},
    {"Mpeg1Layer2Padded", {0xFF, 0xFD, 0xA6, 0x04}, mpeg::MPEG_AUDIO_VERSION_1, 2, 192, 48000, 1152, 577},
    // Layer I counts 4-byte slots.
    {"Mpeg1Layer1", {0xFF, 0xFF, 0x10, 0x00}, mpeg::MPEG_AUDIO_VERSION_1, 1, 32, 44100, 384, (12 * 32000 / 44100) * 4},
    {"Mpeg1Layer3At32kHz", {0xFF, 0xFB, 0x98, 0x00}, mpeg::MPEG_AUDIO_VERSION_1, 3, 128, 32000, 1152,
     144 * 128000 / 32000},
    // MPEG-2 (LSF): half the rates, its own bit rates, layer III of 576 samples.
    {"Mpeg2Layer3", {0xFF, 0xF3, 0x84, 0x00}, mpeg::MPEG_AUDIO_VERSION_2, 3, 64, 24000, 576, 72 * 64000 / 24000},
    {"Mpeg2Layer2", {0xFF, 0xF5, 0x84, 0x00}, mpeg::MPEG_AUDIO_VERSION_2, 2, 64, 24000, 1152, 144 * 64000 / 24000},
    // MPEG-2.5: a quarter of the rates.
    {"Mpeg25Layer3", {0xFF, 0xE3, 0x44, 0x00}, mpeg::MPEG_AUDIO_VERSION_2_5, 3, 32, 12000, 576, 72 * 32000 / 12000},
    // The free format states no length.
    {"FreeFormat", {0xFF, 0xFD, 0x04, 0x04}, mpeg::MPEG_AUDIO_VERSION_1, 2, 0, 48000, 1152, 0},
    // The reserved version has its ID bit set: sized as MPEG-1.
    {"ReservedVersion", {0xFF, 0xED, 0xA4, 0x04}, mpeg::MPEG_AUDIO_VERSION_RESERVED, 2, 192, 48000, 1152, 576},
};

class MpegAudioHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MpegAudioHeaderTest, ReadsVersionLayerRateAndLength) {
  const HeaderCase& c = GetParam();
  mpeg::MpegAudioFrameHeader h;
  ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(c.header.data(), c.header.size(), &h));
  EXPECT_EQ(h.version, c.version);
  // The ID bit is the lower of the two version bits: 11 is MPEG-1, 10 MPEG-2, 01 reserved and 00
  // MPEG-2.5. It is therefore set for the reserved version too, and does not by itself prove
  // MPEG-1.
  EXPECT_EQ(h.bIdBit, c.version == mpeg::MPEG_AUDIO_VERSION_1 || c.version == mpeg::MPEG_AUDIO_VERSION_RESERVED);
  EXPECT_EQ(h.layer, c.layer);
  EXPECT_EQ(h.bitRateKbps, c.kbps);
  EXPECT_EQ(h.sampleRate, c.rate);
  EXPECT_EQ(h.samplesPerFrame, c.samples);
  EXPECT_EQ(h.frameBytes, c.frameBytes);
}

INSTANTIATE_TEST_SUITE_P(Headers, MpegAudioHeaderTest, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(MpegAudioHeader, ReadsTheFlagsAndModeBits) {
  // FE: CRC present (protection_bit 0); A5: private bit; 6F: joint stereo,
  // mode extension 2, copyright, original, emphasis 3.
  const uint8_t h[4] = {0xFF, 0xFC, 0xA5, 0x6F};
  mpeg::MpegAudioFrameHeader f;
  ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(h, sizeof(h), &f));
  EXPECT_TRUE(f.bProtected);
  EXPECT_TRUE(f.bPrivate);
  EXPECT_EQ(f.mode, 1);
  EXPECT_EQ(f.modeExtension, 2);
  EXPECT_TRUE(f.bCopyright);
  EXPECT_TRUE(f.bOriginal);
  EXPECT_EQ(f.emphasis, 3);
  EXPECT_EQ(f.channels, 2);
  // C0 has mode 3, single channel, in its top two bits. The struct is reused from the read above,
  // so bProtected must go back to false and channels from 2 to 1.
  const uint8_t mono[4] = {0xFF, 0xFD, 0xA4, 0xC0};
  ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(mono, sizeof(mono), &f));
  EXPECT_FALSE(f.bProtected);
  EXPECT_EQ(f.channels, 1);
}

TEST(MpegAudioHeader, RefusesWhatNoFrameCanBe) {
  struct Case {
    const char* name;
    // All rows but the last change one field of FF FD A4 04. The sync is eleven set bits, spread
    // over byte 0 and the top three bits of byte 1, so 1D and FE each break it. F9 has layer bits
    // 00, F4 bit rate index 15 and AC sampling index 3. Index 0, the free format, is in contrast
    // accepted, with length 0.
    Bytes header;
  } cases[] = {
      {"no sync", {0xFF, 0x1D, 0xA4, 0x04}},
      {"sync cut", {0xFE, 0xFD, 0xA4, 0x04}},
      {"reserved layer", {0xFF, 0xF9, 0xA4, 0x04}},
      {"bitrate index 15", {0xFF, 0xFD, 0xF4, 0x04}},
      {"reserved sampling frequency", {0xFF, 0xFD, 0xAC, 0x04}},
      {"three bytes", {0xFF, 0xFD, 0xA4}},
  };
  for (const Case& c : cases) {
    mpeg::MpegAudioFrameHeader h;
    EXPECT_FALSE(mpeg::ReadMpegAudioFrameHeader(c.header.data(), c.header.size(), &h)) << c.name;
  }
}

TEST(MpegAudioHeader, ReservedCodesAreReadButRefusedForTheLength) {
  // The low two bits of 06 are emphasis 2, the reserved value; ED below has version bits 01.
  const uint8_t reservedEmphasis[4] = {0xFF, 0xFD, 0xA4, 0x06};
  const uint8_t reservedVersion[4] = {0xFF, 0xED, 0xA4, 0x04};
  for (const uint8_t* h : {reservedEmphasis, reservedVersion}) {
    mpeg::MpegAudioFrameHeader f;
    ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(h, 4, &f));
    EXPECT_FALSE(mpeg::HasNoReservedCode(f));
    // ReadMpegAudioFrameHeader still computes 576 for the reserved version, while this function
    // returns 0. Code that uses the struct's frameBytes to find frames has to ask
    // HasNoReservedCode as well.
    EXPECT_EQ(mpeg::MpegAudioFrameBytes(h, 4), 0u);
  }
}

TEST(MpegAudioHeader, OneStreamKeepsVersionLayerAndRate) {
  const uint8_t a[4] = {0xFF, 0xFD, 0xA4, 0x04};
  // 84 means 128 kbit/s instead of 192, and C0 mono instead of stereo. Both may change from frame
  // to frame within one stream.
  const uint8_t otherBitRate[4] = {0xFF, 0xFD, 0x84, 0xC0};
  const uint8_t otherLayer[4] = {0xFF, 0xFB, 0xA4, 0x04};
  const uint8_t otherRate[4] = {0xFF, 0xFD, 0xA8, 0x04};
  // F5 selects MPEG-2, where the same sampling index means 24 kHz, so the rate differs along with
  // the version.
  const uint8_t otherVersion[4] = {0xFF, 0xF5, 0xA4, 0x04};
  mpeg::MpegAudioFrameHeader ha, hb;
  ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(a, 4, &ha));
  ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(otherBitRate, 4, &hb));
  EXPECT_TRUE(mpeg::SameMpegAudioStream(ha, hb));
  for (const uint8_t* h : {otherLayer, otherRate, otherVersion}) {
    ASSERT_TRUE(mpeg::ReadMpegAudioFrameHeader(h, 4, &hb));
    EXPECT_FALSE(mpeg::SameMpegAudioStream(ha, hb)) << int(h[1]) << " " << int(h[2]);
  }
}

}  // namespace
