// CTimeStampSpan: the time a growing recording's start covers, read in
// pieces as the file grows, over every stream's PTS; a packet cut by the
// file's end counts once it is whole, an earlier stamp (audio before the
// first video) adds nothing, and the 33-bit wrap is crossed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/recording_file.h"
#include "host/time_stamp_span.h"
#include "tests/support/ps_builder.h"
#include "tests/support/temp_file.h"

namespace {

using qor_test::Bytes;

// A pack with one packet of `streamId` stamped `pts`.
Bytes StampedPack(uint8_t streamId, uint64_t pts) {
  return qor_test::Concat({qor_test::PackHeader(), qor_test::PesPacket(streamId, qor_test::Filler(500), pts)});
}

struct SpanCase {
  const char* name;
  std::vector<std::pair<uint8_t, uint64_t>> packets;  // stream id, PTS
  int64_t span;                                       // ticks once all is read
};

const SpanCase kCases[] = {
    {"OneStream", {{0xE0, 90000}, {0xE0, 93600}, {0xE0, 180000}}, 90000},
    {"AnEarlierAudioStampAddsNothing", {{0xE0, 90000}, {0xC0, 80000}, {0xE0, 135000}}, 45000},
    {"AcrossTheWrap", {{0xE0, (uint64_t{1} << 33) - 9000}, {0xE0, 9000}}, 18000},
    {"NoStamp", {}, 0},
};

class TimeStampSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(TimeStampSpanTest, GrowsWithTheFile) {
  Bytes all;
  for (const auto& p : GetParam().packets) qor_test::Append(&all, StampedPack(p.first, p.second));
  qor_test::CTempFile temp;
  CRecordingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(temp.Path(), &error)) << error;
  CTimeStampSpan span;
  // The file grows in odd pieces, cutting packets; the span never runs
  // ahead of what is whole and ends where the whole file puts it.
  int64_t previous = 0;
  for (size_t at = 0; at < all.size();) {
    const size_t n = std::min<size_t>(333, all.size() - at);
    temp.Append(all.data() + at, n);
    at += n;
    ASSERT_TRUE(span.Update(file, static_cast<LONGLONG>(temp.Size())));
    EXPECT_GE(span.SpanTicks(), previous);
    previous = span.SpanTicks();
  }
  EXPECT_EQ(span.SpanTicks(), GetParam().span);
}

INSTANTIATE_TEST_SUITE_P(Packets, TimeStampSpanTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Bytes past the limit are not read: the span stops at the window.
TEST(TimeStampSpan, ReadsNoFurtherThanTheLimit) {
  const Bytes first = StampedPack(0xE0, 90000);
  qor_test::CTempFile temp(qor_test::Concat({first, StampedPack(0xE0, 900000)}));
  CRecordingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(temp.Path(), &error)) << error;
  CTimeStampSpan span;
  ASSERT_TRUE(span.Update(file, static_cast<LONGLONG>(first.size())));
  EXPECT_EQ(span.SpanTicks(), 0);
  ASSERT_TRUE(span.Update(file, static_cast<LONGLONG>(temp.Size())));
  EXPECT_EQ(span.SpanTicks(), 810000);
}

}  // namespace
