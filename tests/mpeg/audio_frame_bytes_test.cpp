// The frame lengths of AC-3 and MPEG audio headers, as the host's check
// of where a stream may start relies on them: no reserved code accepted.
#include <gtest/gtest.h>

#include <vector>

#include "mpeg/ac3_header.h"
#include "mpeg/mpeg_audio_header.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FrameCase {
  const char* name;
  Bytes header;
  bool ac3;      // else MPEG audio
  size_t bytes;  // the frame's length, 0 for no valid header
};

const FrameCase kFrames[] = {
    {"Ac3At48kHz384kbps", {0x0B, 0x77, 0, 0, 0x1C}, true, 1536},
    {"Ac3At48kHz192kbps", {0x0B, 0x77, 0, 0, 0x14}, true, 768},
    {"Ac3At44kHzOddCode", {0x0B, 0x77, 0, 0, 0x41}, true, 2 * (32 * 1536 * 1000 / 44100 / 16 + 1)},
    {"Ac3At32kHz", {0x0B, 0x77, 0, 0, 0x80}, true, 192},
    {"Ac3ReservedRate", {0x0B, 0x77, 0, 0, 0xC0}, true, 0},
    {"Ac3CodeTooHigh", {0x0B, 0x77, 0, 0, 0x26}, true, 0},
    {"Ac3TooShort", {0x0B, 0x77, 0, 0}, true, 0},
    {"Mp2At48kHz192kbps", {0xFF, 0xFD, 0xA4, 0x04}, false, 576},
    {"Mp2Padded", {0xFF, 0xFD, 0xA6, 0x04}, false, 577},
    {"Mp1Layer1", {0xFF, 0xFF, 0x10, 0x00}, false, (12 * 32000 / 44100) * 4},
    {"Mpeg2Layer3", {0xFF, 0xF3, 0x84, 0x00}, false, 72 * 64000 / 24000},
    {"MpegFreeFormat", {0xFF, 0xFD, 0x04, 0x04}, false, 0},
    {"MpegBadRate", {0xFF, 0xFD, 0xAC, 0x04}, false, 0},
    {"MpegReservedEmphasis", {0xFF, 0xFD, 0xA4, 0x06}, false, 0},
    {"MpegNoSync", {0xFF, 0x1D, 0xA4, 0x04}, false, 0},
};

class AudioFrameHeaderTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(AudioFrameHeaderTest, FrameLength) {
  const FrameCase& c = GetParam();
  const size_t n = c.ac3 ? mpeg::Ac3FrameBytes(c.header.data(), c.header.size())
                         : mpeg::MpegAudioFrameBytes(c.header.data(), c.header.size());
  EXPECT_EQ(n, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Headers, AudioFrameHeaderTest, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

}  // namespace
