// CMediaType owns a copy of its format block; equality compares the GUIDs,
// the format length and every format byte.
#include <gtest/gtest.h>

#include <cstring>

#include "media_guids.h"
#include "platform/base/media_type.h"

namespace {

// The tests' shared starting point. SetFormat is checked with EXPECT_TRUE, so a refusal is
// reported but the type is still returned, and the calling test goes on without the expected
// block.
CMediaType MakeType(const BYTE* format, ULONG length) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  EXPECT_TRUE(mt.SetFormat(format, length));
  return mt;
}

// Eight different bytes. The "one format byte" row flips bit 0 of the last one, turning 8 into 9,
// so a comparison that stopped one byte early would be caught.
const BYTE kFormat[] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(CMediaTypeTest, NewTypeIsEmptyFixedSizeOfOne) {
  CMediaType mt;
  EXPECT_EQ(mt.majortype, GUID_NULL);
  EXPECT_FALSE(mt.IsValid());
  EXPECT_TRUE(mt.IsFixedSize());
  EXPECT_EQ(mt.lSampleSize, 1u);
  EXPECT_EQ(mt.cbFormat, 0u);
  EXPECT_EQ(mt.pbFormat, nullptr);
}

TEST(CMediaTypeTest, CopiesOwnTheirFormatBlock) {
  CMediaType a = MakeType(kFormat, sizeof(kFormat));
  CMediaType b(a);
  // If both objects pointed at one block, each destructor would free it.
  ASSERT_NE(b.pbFormat, a.pbFormat);
  EXPECT_EQ(std::memcmp(b.pbFormat, kFormat, sizeof(kFormat)), 0);
  EXPECT_TRUE(a == b);
  CMediaType c;
  c = a;
  EXPECT_TRUE(c == a);
  // Going through a reference puts the same object on both sides of the assignment without the
  // compiler seeing a plain c = c.
  const CMediaType& same = c;
  c = same;  // self-assignment keeps the block
  EXPECT_EQ(c.cbFormat, sizeof(kFormat));
}

// Lambdas without captures convert to plain function pointers, so a row can hold its change
// directly.
struct EqualityRow {
  const char* what;
  void (*change)(CMediaType*);
};

const EqualityRow kDifferences[] = {
    {"major type", [](CMediaType* t) { t->SetType(&MEDIATYPE_Video); }},
    {"subtype", [](CMediaType* t) { t->SetSubtype(&MEDIASUBTYPE_DVD_LPCM_AUDIO); }},
    {"format type", [](CMediaType* t) { t->SetFormatType(&GUID_NULL); }},
    {"one format byte", [](CMediaType* t) { t->pbFormat[7] ^= 0x01; }},
    {"format length", [](CMediaType* t) { t->ReallocFormatBuffer(t->cbFormat - 1); }},
};

TEST(CMediaTypeTest, EqualityNoticesEveryDifference) {
  const CMediaType base = MakeType(kFormat, sizeof(kFormat));
  for (const EqualityRow& row : kDifferences) {
    // A fresh copy for each row keeps the changes from adding up, so each row proves that its own
    // difference is enough.
    CMediaType other(base);
    row.change(&other);
    EXPECT_FALSE(other == base) << row.what;
    EXPECT_TRUE(other != base) << row.what;
  }
}

TEST(CMediaTypeTest, SampleSizeFlagsDoNotTakePartInEquality) {
  CMediaType a = MakeType(kFormat, sizeof(kFormat));
  CMediaType b(a);
  b.SetVariableSize();
  b.SetTemporalCompression(TRUE);
  EXPECT_TRUE(a == b);
}

TEST(CMediaTypeTest, PartialMatching) {
  CMediaType full = MakeType(kFormat, sizeof(kFormat));
  CMediaType partial(&MEDIATYPE_Audio);
  // The argument is the pattern. It names only the major type, and what it leaves unset matches
  // anything; once its subtype is set to another value, the match fails.
  EXPECT_TRUE(full.MatchesPartial(&partial));
  EXPECT_TRUE(partial.IsPartiallySpecified());
  partial.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
  EXPECT_FALSE(full.MatchesPartial(&partial));
  EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaTypeFunctionsTest, CreateCopyAndDelete) {
  CMediaType source = MakeType(kFormat, sizeof(kFormat));
  AM_MEDIA_TYPE* copy = CreateMediaType(&source);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pbFormat, source.pbFormat);
  EXPECT_EQ(copy->cbFormat, sizeof(kFormat));
  // The temporary CMediaType takes its own copy of the block, so copy still owns its memory and
  // needs DeleteMediaType.
  EXPECT_TRUE(CMediaType(*copy) == source);
  DeleteMediaType(copy);
  DeleteMediaType(nullptr);

  // This structure is on the stack and starts uninitialised. CopyMediaType has to succeed before
  // FreeMediaType may read it, hence the ASSERT.
  AM_MEDIA_TYPE plain;
  ASSERT_EQ(CopyMediaType(&plain, &source), S_OK);
  FreeMediaType(plain);
  EXPECT_EQ(plain.pbFormat, nullptr);
  EXPECT_EQ(plain.cbFormat, 0u);
}

}  // namespace
