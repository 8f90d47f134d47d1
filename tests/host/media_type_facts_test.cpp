// Decoding the format blocks a pin offers: each field is read only where
// the block holds it, so a short or missing block gives fewer facts and
// never a read past its end (the sanitizer builds would see one).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "format_blocks.h"
#include "host/common/json_writer.h"
#include "host/inspect/media_type_facts.h"
#include "media_guids.h"

namespace {

// A type over a block the test owns.
AM_MEDIA_TYPE TypeOver(const GUID& major, const GUID& sub, const GUID& format, std::vector<BYTE>& block) {
  // The type only borrows the block: pbFormat points into the vector, so the vector must outlive
  // the type and must not be resized while the type is in use. Zero initialisation leaves the
  // members not set here null or zero.
  AM_MEDIA_TYPE mt = {};
  mt.majortype = major;
  mt.subtype = sub;
  mt.formattype = format;
  mt.cbFormat = static_cast<ULONG>(block.size());
  // An empty block becomes a null pointer with length 0.
  mt.pbFormat = block.empty() ? nullptr : block.data();
  return mt;
}

// Builds the full block first and cuts it to cb bytes last, so a short block is a true prefix of
// the whole one. The 8 extra bytes give the sequence header room to run past the end of the
// struct.
std::vector<BYTE> VideoBlock(size_t cb) {
  std::vector<BYTE> block(sizeof(MPEG2VIDEOINFO) + 8, 0);
  MPEG2VIDEOINFO info = {};
  info.hdr.bmiHeader.biWidth = 720;
  info.hdr.bmiHeader.biHeight = 576;
  info.hdr.bmiHeader.biXPelsPerMeter = 3780;
  info.hdr.bmiHeader.biYPelsPerMeter = 2545;
  // In units of 100 ns: 10,000,000 / 400,000 gives 25 frames a second.
  info.hdr.AvgTimePerFrame = 400000;
  info.hdr.dwBitRate = 2500000;
  // Stays 8 even when the block is cut shorter, so a reader has to check the block's own length as
  // well as this count.
  info.cbSequenceHeader = 8;
  std::memcpy(block.data(), &info, sizeof(info));
  // 720x576, aspect_ratio_information 3 (16:9), frame_rate_code 3.
  const BYTE header[8] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33};
  // Must follow the copy of info, whose zeroed dwSequenceHeader would otherwise overwrite the
  // first bytes of the header.
  std::memcpy(block.data() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), header, sizeof(header));
  block.resize(cb);
  return block;
}

// The layer is filled in whatever the tag, so a block tagged PCM still carries one that the
// decoder has to ignore.
std::vector<BYTE> AudioBlock(size_t cb, WORD tag) {
  MPEG1WAVEFORMAT wave = {};
  wave.wfx.wFormatTag = tag;
  wave.wfx.nChannels = 2;
  wave.wfx.nSamplesPerSec = 48000;
  wave.wfx.nAvgBytesPerSec = 24000;
  wave.wfx.nBlockAlign = 576;
  wave.fwHeadLayer = ACM_MPEG_LAYER2;
  std::vector<BYTE> block(sizeof(wave));
  std::memcpy(block.data(), &wave, sizeof(wave));
  block.resize(cb);
  return block;
}

TEST(MediaTypeFacts, VideoWithItsSequenceHeader) {
  // The struct already holds the first 4 bytes of the sequence header in dwSequenceHeader, so 4
  // more make all 8.
  std::vector<BYTE> block = VideoBlock(sizeof(MPEG2VIDEOINFO) + 4);
  const MediaTypeFacts f =
      DescribeMediaType(TypeOver(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, block));
  EXPECT_EQ(f.majorType, "MEDIATYPE_Video");
  EXPECT_EQ(f.subtype, "MEDIASUBTYPE_MPEG2_VIDEO");
  EXPECT_EQ(f.formatType, "FORMAT_MPEG2Video");
  ASSERT_TRUE(f.isVideo);
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 576);
  EXPECT_EQ(f.frameTime, 400000);
  EXPECT_EQ(f.bitRate, 2500000u);
  EXPECT_EQ(f.sequenceAspect, "16:9");
  // Two hex digits for each byte of the block.
  EXPECT_EQ(f.formatHex.size(), 2 * block.size());
  EXPECT_NE(MediaTypeLine(f).find("720x576, frame time 400000 (25.000 fps), 2500000 bit/s, aspect 16:9"),
            std::string::npos);
}

// One length of the block and what must still be readable at that length.
struct ShortBlockCase {
  const char* name;
  size_t cb;              // bytes of the block kept
  bool video;             // the video fields can be read
  bool aspect;            // the sequence header too
};

class ShortVideoBlock : public ::testing::TestWithParam<ShortBlockCase> {};

TEST_P(ShortVideoBlock, GivesOnlyWhatItHolds) {
  std::vector<BYTE> block = VideoBlock(GetParam().cb);
  const MediaTypeFacts f =
      DescribeMediaType(TypeOver(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, block));
  EXPECT_EQ(f.isVideo, GetParam().video);
  EXPECT_EQ(!f.sequenceAspect.empty(), GetParam().aspect);
}

// The lengths sit on both sides of each limit. One byte less than VIDEOINFOHEADER2 gives no video
// facts, and exactly its size gives them. With 7 of the 8 header bytes the aspect is lost, since
// its bits are in the eighth.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ShortVideoBlock,
    ::testing::Values(ShortBlockCase{"Empty", 0, false, false},
                      ShortBlockCase{"OneShortOfTheHeader", sizeof(VIDEOINFOHEADER2) - 1, false, false},
                      ShortBlockCase{"HeaderOnly", sizeof(VIDEOINFOHEADER2), true, false},
                      ShortBlockCase{"SequenceHeaderCut", offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + 7, true, false},
                      ShortBlockCase{"Whole", offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + 8, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaTypeFacts, AudioLayerOnlyFromAWholeMpegBlock) {
  struct Case {
    size_t cb;
    WORD tag;
    bool audio;
    int layer;
  };
  // A layer needs both the MPEG tag and the full MPEG1WAVEFORMAT. If either is missing, the layer
  // is 0 while the plain wave fields still count as audio.
  for (const Case& c : {Case{sizeof(MPEG1WAVEFORMAT), WAVE_FORMAT_MPEG, true, 2},
                        Case{sizeof(WAVEFORMATEX), WAVE_FORMAT_MPEG, true, 0},
                        Case{sizeof(MPEG1WAVEFORMAT), WAVE_FORMAT_PCM, true, 0},
                        Case{sizeof(WAVEFORMATEX) - 1, WAVE_FORMAT_MPEG, false, 0}}) {
    std::vector<BYTE> block = AudioBlock(c.cb, c.tag);
    const MediaTypeFacts f =
        DescribeMediaType(TypeOver(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, FORMAT_WaveFormatEx, block));
    EXPECT_EQ(f.isAudio, c.audio) << c.cb;
    EXPECT_EQ(f.layer, c.layer) << c.cb;
    if (c.audio) {
      EXPECT_EQ(f.channels, 2u);
    }
  }
}

TEST(MediaTypeFacts, NoBlockBehindALength) {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  mt.formattype = FORMAT_WaveFormatEx;
  // Longer than a WAVEFORMATEX, so a check of the length alone would go on to read through the
  // null pointer.
  mt.cbFormat = 64;  // a length, but no block
  const MediaTypeFacts f = DescribeMediaType(mt);
  EXPECT_FALSE(f.isAudio);
  EXPECT_TRUE(f.formatHex.empty());
}

TEST(MediaTypeFacts, UnknownGuidsInBraces) {
  // The first two bytes of the last member form the fourth group of the text, and the other six
  // form the fifth.
  const GUID odd = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(GuidName(odd), "{12345678-9ABC-DEF0-0102-030405060708}");
  EXPECT_EQ(GuidName(MEDIATYPE_MPEG2_PES), "MEDIATYPE_MPEG2_PES");
}

TEST(MediaTypeFacts, FileExtensions) {
  // With no format block and a null format type, the extension can come only from the major type
  // and subtype. A PES major type outranks its AC-3 subtype, and an unmatched pair gives "bin".
  std::vector<BYTE> none;
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, GUID_NULL, none)), "m2v");
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, GUID_NULL, none)), "mpa");
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, GUID_NULL, none)), "ac3");
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO, GUID_NULL, none)), "lpcm");
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE, GUID_NULL, none)), "sub");
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3, GUID_NULL, none)), "pes");
  EXPECT_EQ(StreamFileExtension(TypeOver(MEDIATYPE_Text, GUID_NULL, GUID_NULL, none)), "bin");
}

TEST(JsonWriter, NestsQuotesAndEscapes) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("name").String("a \"b\"\\\n\x01");
  // The second argument of Double is the number of decimals: 1.5 is written as 1.50.
  json.Key("list").BeginArray().Int(-3).Double(1.5, 2).Bool(true).Null().EndArray();
  json.Key("empty").BeginObject().EndObject();
  json.EndObject();
  // An empty object stays on one line as {}, and closing the outermost object adds a final
  // newline.
  EXPECT_EQ(json.Text(),
            "{\n  \"name\": \"a \\\"b\\\"\\\\\\n\\u0001\",\n  \"list\": [\n    -3,\n    1.50,\n    true,\n    null\n  ],\n"
            "  \"empty\": {}\n}\n");
}

}  // namespace
