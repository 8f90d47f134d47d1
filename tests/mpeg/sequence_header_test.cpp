// The video sequence header with and without its matrices, the frame
// rates it names, the sequence extension's fields, and the picture header's
// coding type.
#include "mpeg/sequence_header.h"

#include <gtest/gtest.h>

#include "mpeg/picture_header.h"
#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

TEST(SequenceHeader, FieldsAndLengthWithEachMatrix) {
  struct Case {
    bool intra;
    bool nonIntra;
    // Twelve fixed bytes and 64 for each matrix present: 12 + 64 + 64 = 140.
    size_t bytes;
  } cases[] = {{false, false, 12}, {false, true, 76}, {true, false, 76}, {true, true, 140}};
  for (const Case& c : cases) {
    SequenceFields f;
    f.width = 704;
    f.height = 480;
    f.aspect = 3;
    f.frameRate = 4;
    f.bitRateValue = 0x3FFFF;
    f.intraMatrix = c.intra;
    f.nonIntraMatrix = c.nonIntra;
    const Bytes header = SequenceHeader(f);
    ASSERT_EQ(header.size(), c.bytes);
    mpeg::SequenceHeader h;
    ASSERT_TRUE(mpeg::ReadSequenceHeader(header.data(), header.size(), &h)) << c.bytes;
    EXPECT_EQ(h.width, 704);
    EXPECT_EQ(h.height, 480);
    EXPECT_EQ(h.aspectRatioCode, 3);
    EXPECT_EQ(h.frameRateCode, 4);
    EXPECT_EQ(h.bitRateValue, 0x3FFFFu);
    EXPECT_TRUE(h.bMarker);
    EXPECT_EQ(h.bIntraMatrix, c.intra);
    EXPECT_EQ(h.bNonIntraMatrix, c.nonIntra);
    EXPECT_EQ(h.cbHeader, c.bytes);
    // The length needed depends on the matrix flags, so the reader cannot settle for the twelve
    // fixed bytes: with both matrices 139 bytes are refused.
    EXPECT_FALSE(mpeg::ReadSequenceHeader(header.data(), header.size() - 1, &h)) << "cut " << c.bytes;
  }
  SequenceFields noMarker;
  // A clear marker bit is reported through bMarker and the read still succeeds, unlike in the pack
  // header, where it fails. Callers that care must look at the field.
  noMarker.marker = false;
  const Bytes header = SequenceHeader(noMarker);
  mpeg::SequenceHeader h;
  ASSERT_TRUE(mpeg::ReadSequenceHeader(header.data(), header.size(), &h));
  EXPECT_FALSE(h.bMarker);
}

TEST(SequenceExtension, ProfileLevelAndSizeBits) {
  ExtensionFields f;
  f.profile = 5;
  f.level = 10;
  // These are the bits above the header's 12-bit sizes: 2 here would add 2 << 12 = 8192 to the
  // width.
  f.hSizeExt = 2;
  f.vSizeExt = 1;
  f.bitRateExt = 0xABC;
  const Bytes ext = SequenceExtension(f);
  mpeg::SequenceExtension x;
  // The reader takes the bytes behind the four-byte start code, so pointer and size both move by
  // 4.
  ASSERT_TRUE(mpeg::ReadSequenceExtension(ext.data() + 4, ext.size() - 4, &x));
  EXPECT_EQ(x.extensionId, 1);
  EXPECT_FALSE(x.bEscape);
  EXPECT_EQ(x.profile, 5);
  EXPECT_EQ(x.level, 10);
  EXPECT_EQ(x.horizontalSizeExtension, 2);
  EXPECT_EQ(x.verticalSizeExtension, 1);
  EXPECT_EQ(x.bitRateExtension, 0xABCu);
  EXPECT_TRUE(x.bFrameRateExtension);
  mpeg::SequenceExtension four;
  ASSERT_TRUE(mpeg::ReadSequenceExtension(ext.data() + 4, mpeg::kSequenceExtensionMinBytes, &four));
  // The bit rate extension ends within the fourth byte, while the frame rate extension lies in the
  // sixth. A shortened extension is thus read with the latter flagged absent, and callers must
  // check the flag before using it.
  EXPECT_FALSE(four.bFrameRateExtension);
  EXPECT_EQ(four.bitRateExtension, 0xABCu);
  EXPECT_FALSE(mpeg::ReadSequenceExtension(ext.data() + 4, mpeg::kSequenceExtensionMinBytes - 1, &four));
}

TEST(FrameRate, EveryCodeAndTheReservedOnes) {
  const struct {
    int code;
    bool bKnown;
    int num, den;
  } cases[] = {{0, false, 0, 0},    {1, true, 24000, 1001}, {2, true, 24, 1},     {3, true, 25, 1},
               {4, true, 30000, 1001}, {5, true, 30, 1},    {6, true, 50, 1},     {7, true, 60000, 1001},
               {8, true, 60, 1},    {9, false, 0, 0},       {15, false, 0, 0},    {-1, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // No listed rate has -7 as a term, so an output left unwritten for a known code fails the
    // comparison.
    int num = -7, den = -7;
    EXPECT_EQ(c.bKnown, mpeg::FrameRateOf(c.code, &num, &den));
    if (c.bKnown) {
      EXPECT_EQ(c.num, num);
      EXPECT_EQ(c.den, den);
    }
  }
}

TEST(PictureHeader, CodingTypeAndACutHeader) {
  // 00 00 01 00, temporal_reference 5 (10 bits), picture_coding_type.
  for (int type : {mpeg::kPictureI, mpeg::kPictureP, mpeg::kPictureB}) {
    SCOPED_TRACE(type);
    // The ten bits of 5 are 00000001 01: the first eight fill byte 4, and the last two give the
    // 0x40 of byte 5. The type follows in bits 5-3, so a P picture, type 2, makes 0x50.
    const uint8_t header[] = {0, 0, 1, 0x00, 0x01, static_cast<uint8_t>(0x40 | (type << 3)), 0xFF, 0xF8};
    EXPECT_EQ(type, mpeg::ReadPictureCodingType(header, sizeof(header)));
    EXPECT_EQ(type, mpeg::ReadPictureCodingType(header, mpeg::kPictureHeaderMinBytes));
    // 0 is no valid coding type, so it can stand for a header cut too short.
    EXPECT_EQ(0, mpeg::ReadPictureCodingType(header, mpeg::kPictureHeaderMinBytes - 1));
  }
}

}  // namespace
}  // namespace qor_test
