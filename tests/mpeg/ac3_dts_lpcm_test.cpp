// The AC-3 sync information in both byte orders, the DTS core header and
// the DVD LPCM private header.
#include <gtest/gtest.h>

#include "mpeg/ac3_header.h"
#include "mpeg/dts_header.h"
#include "mpeg/lpcm_header.h"
#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

TEST(Ac3SyncInfo, ReadsBothByteOrders) {
  struct Case {
    uint8_t fscod;
    uint8_t frmsizecod;
    int rate;
    int kbps;
    // At 44.1 kHz a frame does not fill a whole number of 16-bit words, and the odd frmsizecod
    // takes the extra word: 32 * 1536 * 1000 / 44100 = 1114 bits, / 16 = 69 words, + 1 = 70 words,
    // so 140 bytes.
    size_t frameBytes;
  } cases[] = {
      {0, 0x1C, 48000, 384, 1536},
      {0, 0x1E, 48000, 448, 1792},
      {1, 0x01, 44100, 32, 2 * (32 * 1536 * 1000 / 44100 / 16 + 1)},
      {2, 0x00, 32000, 32, 192},
      {3, 0x00, 0, 32, 0},  // reserved fscod: read, without rate or length
  };
  for (const Case& c : cases) {
    for (bool swapped : {false, true}) {
      // The swapped form exchanges the bytes of each 16-bit word. The code byte at index 4
      // therefore moves to index 5, and the reader needs six bytes instead of five.
      const Bytes frame = Ac3Frame(c.fscod, c.frmsizecod, swapped);
      EXPECT_EQ(mpeg::Ac3HeaderBytes(frame.data()), swapped ? 6u : 5u);
      mpeg::Ac3SyncInfo info;
      ASSERT_TRUE(mpeg::ReadAc3SyncInfo(frame.data(), frame.size(), &info)) << int(c.frmsizecod);
      EXPECT_EQ(info.bByteSwapped, swapped);
      EXPECT_EQ(info.fscod, c.fscod);
      EXPECT_EQ(info.frmsizecod, c.frmsizecod);
      EXPECT_EQ(info.sampleRate, c.rate);
      EXPECT_EQ(info.bitRateKbps, c.kbps);
      EXPECT_EQ(info.frameBytes, c.frameBytes);
      // The length-only function has to agree with the full reader. With fscod 3 both give 0,
      // although ReadAc3SyncInfo itself succeeds, so its true result does not promise a usable
      // length.
      EXPECT_EQ(mpeg::Ac3FrameBytes(frame.data(), frame.size()), c.frameBytes);
    }
  }
}

TEST(Ac3SyncInfo, RefusesNoSyncTooFewBytesAndHighCodes) {
  mpeg::Ac3SyncInfo info;
  const Bytes good = Ac3Frame(0, 0x1C);
  EXPECT_FALSE(mpeg::ReadAc3SyncInfo(good.data(), 4, &info));
  const Bytes swapped = Ac3Frame(0, 0x1C, true);
  EXPECT_FALSE(mpeg::ReadAc3SyncInfo(swapped.data(), 5, &info)) << "the swapped code byte is the sixth";
  EXPECT_TRUE(mpeg::ReadAc3SyncInfo(swapped.data(), 6, &info));
  // The size codes end at 37, so 38 is the first one refused; fscod is valid here and cannot be
  // the cause.
  const Bytes high = Ac3Frame(0, 38);
  EXPECT_FALSE(mpeg::ReadAc3SyncInfo(high.data(), high.size(), &info));
  Bytes noSync = good;
  noSync[1] = 0x78;
  EXPECT_FALSE(mpeg::ReadAc3SyncInfo(noSync.data(), noSync.size(), &info));
}

TEST(DtsCoreHeader, ReadsArrangementRateAndLength) {
  DtsFields f;
  f.amode = 9;
  f.lff = 1;
  f.sfreq = 13;
  f.rate = 15;
  f.frameBytes = 2012;
  const Bytes frame = DtsFrame(f);
  mpeg::DtsCoreHeader h;
  ASSERT_TRUE(mpeg::ReadDtsCoreHeader(frame.data(), frame.size(), &h));
  EXPECT_EQ(h.frameBytes, 2012u);
  EXPECT_EQ(h.amode, 9);
  EXPECT_EQ(h.lff, 1);
  EXPECT_EQ(h.sampleRate, 48000);
  EXPECT_EQ(h.bitRate, 768000);
  // Arrangement 9 stands for five channels, and the LFE channel flagged by lff makes the sixth.
  EXPECT_EQ(h.channels, 6);
  // The length can be had from the first kDtsFrameSizeBytes alone. One byte fewer gives 0, never a
  // length built from part of the field.
  EXPECT_EQ(mpeg::DtsCoreFrameBytes(frame.data(), mpeg::kDtsFrameSizeBytes), 2012u);
  EXPECT_EQ(mpeg::DtsCoreFrameBytes(frame.data(), mpeg::kDtsFrameSizeBytes - 1), 0u);
  EXPECT_FALSE(mpeg::ReadDtsCoreHeader(frame.data(), mpeg::kDtsCoreHeaderBytes - 1, &h));
}

TEST(DtsCoreHeader, RefusesReservedCodesAndShortFrames) {
  struct Case {
    const char* name;
    // Filled by position as amode, sfreq, rate, lff, frameBytes. Each row spoils a single value of
    // {2, 13, 15, 0, 1024}, so a refusal points at that value.
    DtsFields f;
  } cases[] = {
      {"reserved rate", {2, 4, 15, 0, 1024}},
      {"user-defined arrangement", {16, 13, 15, 0, 1024}},
      {"invalid LFE flag", {2, 13, 15, 3, 1024}},
      {"frame too short", {2, 13, 15, 0, 95}},
  };
  for (const Case& c : cases) {
    const Bytes frame = DtsFrame(c.f);
    mpeg::DtsCoreHeader h;
    EXPECT_FALSE(mpeg::ReadDtsCoreHeader(frame.data(), frame.size(), &h)) << c.name;
  }
  DtsFields shortFrame;
  // The smallest DTS core frame is 96 bytes. The length-only function must refuse 95 on its own,
  // as its callers need not read the whole header.
  shortFrame.frameBytes = 95;
  const Bytes frame = DtsFrame(shortFrame);
  EXPECT_EQ(mpeg::DtsCoreFrameBytes(frame.data(), frame.size()), 0u);
}

TEST(DtsCoreHeader, FindsTheFirstSyncWithItsWholeHeader) {
  const Bytes bytes = Concat({Filler(7), DtsFrame()});
  EXPECT_EQ(mpeg::FindDtsCoreSync(bytes.data(), bytes.size()), 7u);
  EXPECT_EQ(mpeg::FindDtsCoreSync(bytes.data(), 7 + mpeg::kDtsCoreHeaderBytes), 7u);
  // One byte short of a whole header behind the sync, the search reports nothing found by
  // returning the size it was given, not 7.
  const size_t cut = 7 + mpeg::kDtsCoreHeaderBytes - 1;
  EXPECT_EQ(mpeg::FindDtsCoreSync(bytes.data(), cut), cut);
}

TEST(LpcmHeader, ReadsWordLengthRateAndChannels) {
  struct Case {
    // Bits 7-6 hold the word length code, 5-4 the rate code and 2-0 the channel count less one:
    // 0x55 is 01 01 0 101, giving 1, 1 and 6. The codes come back as stored, even 3 and 3 from
    // 0xF0.
    uint8_t q5;
    int wordLength;
    int rate;
    int channels;
  } cases[] = {{0x01, 0, 0, 2}, {0x55, 1, 1, 6}, {0x87, 2, 0, 8}, {0xF0, 3, 3, 1}};
  for (const Case& c : cases) {
    const Bytes payload = LpcmPayload(0xA0, c.q5);
    mpeg::LpcmHeader h;
    ASSERT_TRUE(mpeg::ReadLpcmHeader(payload.data(), payload.size(), &h));
    EXPECT_EQ(h.wordLengthCode, c.wordLength) << int(c.q5);
    EXPECT_EQ(h.rateCode, c.rate) << int(c.q5);
    EXPECT_EQ(h.channels, c.channels) << int(c.q5);
    EXPECT_FALSE(mpeg::ReadLpcmHeader(payload.data(), mpeg::kLpcmHeaderBytes - 1, &h));
  }
}

}  // namespace
}  // namespace qor_test
