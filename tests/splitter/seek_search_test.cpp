// The bisection that turns a time into a byte position: its first trial, its
// acceptance band, its width rule and its no-time rule, on a scripted
// time-per-position input; and its cost on real parsing of recordings beyond
// 4 GiB.
#include "splitter/seek_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/recording_pin_factory.h"
#include "tests/support/synthetic_recording.h"
#include "tests/support/test_byte_source.h"

namespace {

using qor_test::CRecordingPinFactory;
using qor_test::CTestByteSource;
using qor_test::SyntheticLayout;
using qor_test::SyntheticRecording;

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kNone = -1;

// Windows carry their own position in their first 8 bytes; the time found
// in a window is a function of that position.
void StampPosition(LONGLONG llOffset, BYTE* p, LONG cb) {
  if (cb >= 8) std::memcpy(p, &llOffset, 8);
}

class CTimeAtParser : public CMpegPsParser {
 public:
  explicit CTimeAtParser(std::function<REFERENCE_TIME(LONGLONG)> timeAt)
      : CMpegPsParser(nullptr), m_timeAt(std::move(timeAt)) {}
  BOOL FindTimeStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed, REFERENCE_TIME* prtTime) override {
    *pcbConsumed = cbData;
    if (cbData < 8) return FALSE;
    LONGLONG position = 0;
    std::memcpy(&position, pData, 8);
    REFERENCE_TIME t = m_timeAt(position);
    if (t == kNone) return FALSE;
    *prtTime = t;
    return TRUE;
  }

 private:
  std::function<REFERENCE_TIME(LONGLONG)> m_timeAt;  // the scripted time line
};

struct Search {
  LONGLONG Find(REFERENCE_TIME target, REFERENCE_TIME duration, LONGLONG length,
                std::function<REFERENCE_TIME(LONGLONG)> timeAt, LONGLONG narrowEnough = CSeekSearch::kNarrowEnough) {
    CTestByteSource source(length, StampPosition);
    CTimeAtParser parser(std::move(timeAt));
    BYTE buffer[CSeekSearch::kWindow];
    CSeekSearch search(&source, &parser, buffer, narrowEnough);
    LONGLONG result = search.Find(target, duration, length);
    reads = source.m_readPositions;
    windows = search.WindowsRead();
    place = search.Place();
    return result;
  }
  std::vector<LONGLONG> reads;
  LONG windows = 0;
  SeekPlace place;  // the last Find's
};

TEST(SeekSearch, FirstTrialFollowsTheDurationOrTakesTheMiddle) {
  const LONGLONG length = 1000000000;
  EXPECT_EQ(length / 2, CSeekSearch::FirstTrial(60 * kSecond, 0, length));
  EXPECT_LE(CSeekSearch::FirstTrial(60 * kSecond, 0x7FFFFFFFFFFFFFFF, length), 1);
  // (T - 0.75 s) / duration of the length.
  EXPECT_EQ(length / 4, CSeekSearch::FirstTrial(25 * kSecond + 7500000, 100 * kSecond, length));
  // A target before 0.75 s aims at the start.
  EXPECT_EQ(0, CSeekSearch::FirstTrial(kSecond / 2, 100 * kSecond, length));
}

struct BandCase {
  const char* label;
  REFERENCE_TIME offsetFromTarget;  // the time found, relative to T - 0.5 s
  bool accepted;
};

class SeekSearchBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(SeekSearchBand, AcceptsTimesUpToAQuarterSecondBeforeTheTarget) {
  const REFERENCE_TIME T = 10 * kSecond;
  const LONGLONG length = 100 * CSeekSearch::kWindow;
  Search s;
  // Every position finds the same time, so the first trial decides.
  LONGLONG result = s.Find(T, 0, length, [&](LONGLONG) { return T - 5000000 + GetParam().offsetFromTarget; });
  if (GetParam().accepted) {
    EXPECT_EQ(length / 2, result);
    EXPECT_EQ(1u, s.reads.size());
  } else {
    EXPECT_GT(s.reads.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, SeekSearchBand,
                         ::testing::Values(BandCase{"exactly a quarter second early", -2500000, true},
                                           BandCase{"exactly on target", 0, true},
                                           BandCase{"one unit late", 1, false},
                                           BandCase{"one unit too early", -2500001, false}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(SeekSearch, AnIntervalOf128KiBEndsAtItsStart) {
  // Too early everywhere: the first trial (the middle of 256 KiB) moves lo
  // up; the next one finds the interval exactly 131,072 wide and stops at lo.
  const REFERENCE_TIME T = 10 * kSecond;
  Search s;
  LONGLONG result = s.Find(T, 0, 262144, [](LONGLONG) { return 1; });
  EXPECT_EQ(131072, result);
  EXPECT_EQ((std::vector<LONGLONG>{131072, 196608}), s.reads);
  // Too late everywhere: hi comes down to the start, and so does the result.
  result = s.Find(T, 0, 262144, [&](LONGLONG) { return T; });
  EXPECT_EQ(0, result);
}

TEST(SeekSearch, NoTimeFoundEndsAtTheTrialOrAtLo) {
  const REFERENCE_TIME T = 10 * kSecond;
  // Times only in the first half: the trial at the middle reads windows up
  // to the end without a time; the result is that trial.
  const LONGLONG length = 40 * CSeekSearch::kWindow;
  Search s;
  LONGLONG result = s.Find(T, 0, length, [&](LONGLONG p) { return p < length / 2 ? 1 : kNone; });
  EXPECT_EQ(length / 2, result);
  EXPECT_EQ(20, s.windows);
  // Within 128 KiB of lo, the result is lo.
  result = s.Find(T, 0, 3 * CSeekSearch::kWindow, [](LONGLONG) { return kNone; });
  EXPECT_EQ(0, result);
}

// What the search tells of its result: the time it found there, whether it
// ended in the band or at lo, the start's time at byte 0, and nothing where
// it met no time stamp at all.
TEST(SeekSearch, ThePlaceCarriesTheTimeFoundAtTheResult) {
  const LONGLONG length = 512LL << 20;
  auto timeAt = [](LONGLONG p) { return REFERENCE_TIME(p) * kSecond / (1 << 20) + 1; };
  for (REFERENCE_TIME T : {3 * kSecond, 100 * kSecond, 511 * kSecond}) {
    SCOPED_TRACE(T);
    Search s;
    const LONGLONG result = s.Find(T, 0, length, timeAt);
    EXPECT_EQ(result, s.place.llPosition);
    EXPECT_TRUE(s.place.bPlaced);
    ASSERT_TRUE(s.place.bHasTime);
    EXPECT_EQ(timeAt(result), s.place.rtPosition);
  }
  // Too late everywhere: back to byte 0, where the timeline starts.
  Search s;
  const REFERENCE_TIME T = 10 * kSecond;
  EXPECT_EQ(0, s.Find(T, 0, 262144, [&](LONGLONG) { return T; }));
  EXPECT_TRUE(s.place.bPlaced);
  EXPECT_TRUE(s.place.bHasTime);
  EXPECT_EQ(0, s.place.rtPosition);
  // No time stamp anywhere after the middle, where the search began: the
  // time has no place, and the result no time.
  const LONGLONG cb = 40 * CSeekSearch::kWindow;
  EXPECT_EQ(cb / 2, s.Find(T, 0, cb, [&](LONGLONG p) { return p < cb / 2 ? 1 : kNone; }));
  EXPECT_FALSE(s.place.bPlaced);
  EXPECT_FALSE(s.place.bHasTime);
  // Nothing at all in a short input: byte 0, still without a place.
  EXPECT_EQ(0, s.Find(T, 0, 3 * CSeekSearch::kWindow, [](LONGLONG) { return kNone; }));
  EXPECT_FALSE(s.place.bPlaced);
  EXPECT_EQ(0, s.place.llPosition);
}

TEST(SeekSearch, ConvergesWhereTheTimeLineSaysOnAScriptedLine) {
  // A linear time line: 1 s per MiB.
  const LONGLONG length = 512LL << 20;
  auto timeAt = [](LONGLONG p) { return REFERENCE_TIME(p) * kSecond / (1 << 20) + 1; };
  for (REFERENCE_TIME T : {3 * kSecond, 100 * kSecond, 511 * kSecond}) {
    Search s;
    LONGLONG result = s.Find(T, 0, length, timeAt);
    REFERENCE_TIME found = timeAt(result);
    EXPECT_LE(found, T - 5000000 + CSeekSearch::kNarrowEnough * kSecond / (1 << 20)) << T;
    EXPECT_GE(found, T - 7500000 - CSeekSearch::kNarrowEnough * kSecond / (1 << 20)) << T;
  }
}

// Audio alone, 192 kbit/s: 128 KiB are more than five seconds, so a search
// that stops at that width lands seconds early; narrowed to one pack, as a
// search without video is, it lands in the band.
TEST(SeekSearch, ASearchByAudioNarrowsToOnePack) {
  const LONGLONG bytesPerSecond = 24000;
  const LONGLONG length = 600 * bytesPerSecond;  // ten minutes
  // One stamped packet every 2,048 bytes; a window finds the next one.
  auto timeAt = [&](LONGLONG p) {
    const LONGLONG packet = (p + 2047) / 2048 * 2048;
    return REFERENCE_TIME(packet) * kSecond / bytesPerSecond + 1;
  };
  bool earlyAtTheWideWidth = false;
  for (REFERENCE_TIME T : {3 * kSecond, 100 * kSecond + 1234567, 299 * kSecond, 599 * kSecond}) {
    SCOPED_TRACE(T);
    Search s;
    const REFERENCE_TIME found = timeAt(s.Find(T, 0, length, timeAt, CSeekSearch::kNarrowEnoughForAudio));
    EXPECT_LE(found, T - 5000000);
    EXPECT_GE(found, T - 7500000);
    const REFERENCE_TIME wide = timeAt(s.Find(T, 0, length, timeAt));
    earlyAtTheWideWidth = earlyAtTheWideWidth || wide < T - 7500000 - kSecond;
  }
  EXPECT_TRUE(earlyAtTheWideWidth);
}

// Real parsing of a synthetic recording larger than 4 GiB: every search
// lands in the band and reads at most 2 + log2(size / 128 KiB) windows.
TEST(SeekSearch, BeyondFourGiBTheWindowsStayWithinTheBound) {
  const int64_t packs = (5LL << 30) / SyntheticRecording::kPack;
  SyntheticRecording recording(packs, SyntheticLayout{true, true, true, false, false, false, 0});
  CTestByteSource source(LONGLONG(recording.Size()), [&recording](LONGLONG llOffset, BYTE* p, LONG cb) {
    recording.ReadAt(uint64_t(llOffset), p, size_t(cb));
  });
  CRecordingPinFactory factory;
  CMpegPsParser parser(&factory);
  ASSERT_EQ(S_OK, parser.Probe(&source));
  BYTE buffer[CSeekSearch::kWindow];
  const LONGLONG size = LONGLONG(recording.Size());
  const double bound = 2 + std::log2(double(size) / 131072.0);
  std::mt19937_64 random(7);
  const REFERENCE_TIME total = SyntheticRecording::TimeOfPack(packs - 1);
  int beyond32Bits = 0;
  for (int i = 0; i < 20; ++i) {
    REFERENCE_TIME T = kSecond + REFERENCE_TIME(random() % uint64_t(total - kSecond));
    CSeekSearch search(&source, &parser, buffer);
    LONGLONG result = search.Find(T, parser.GetDuration(), size);
    SCOPED_TRACE(::testing::Message() << "T " << T << " result " << result << " trials " << search.Trials());
    EXPECT_LE(search.WindowsRead(), bound);
    // The first picture at or after the result carries a time in the band
    // (or the search stopped within 128 KiB of it).
    // (A packet that starts right after the pack header at or after the
    // result counts; one that started before it does not.)
    int64_t pack = result / SyntheticRecording::kPack + (result % SyntheticRecording::kPack > 14 ? 1 : 0);
    int64_t picture = (pack + SyntheticRecording::kPacksPerPicture - 1) / SyntheticRecording::kPacksPerPicture;
    REFERENCE_TIME first = SyntheticRecording::TimeOfPack(picture * SyntheticRecording::kPacksPerPicture);
    EXPECT_LE(first, T - 5000000);
    EXPECT_GE(first, T - 7500000 - 131072 / SyntheticRecording::kPack * SyntheticRecording::PackTime());
    if (result > 0xFFFFFFFFLL) ++beyond32Bits;
  }
  EXPECT_GT(beyond32Bits, 0);
}

// Continuous recordings longer than 2^32 ticks (13 h 15 min): their times
// count forward, seeks past 13 h land in the band, and the search reads no
// window to map jumps there are none of.
TEST(SeekSearch, ContinuousRecordingsLongerThanThirteenHoursSeekInTheBand) {
  for (double hours : {14.5, 25.0}) {
    SCOPED_TRACE(hours);
    const int64_t packs = SyntheticRecording::PacksFor(hours * 3600);
    SyntheticRecording recording(packs, SyntheticLayout{true, true, true, false, false, false, 0});
    CTestByteSource source(LONGLONG(recording.Size()), [&recording](LONGLONG llOffset, BYTE* p, LONG cb) {
      recording.ReadAt(uint64_t(llOffset), p, size_t(cb));
    });
    CRecordingPinFactory factory;
    CMpegPsParser parser(&factory);
    ASSERT_EQ(S_OK, parser.Probe(&source));
    BYTE buffer[CSeekSearch::kWindow];
    const LONGLONG size = LONGLONG(recording.Size());
    // A picture near the end has its true distance from the first as its
    // time (the one before the last: a stamp is read with a packet after it).
    const int64_t lastPicture =
        ((packs - 1) / SyntheticRecording::kPacksPerPicture - 1) * SyntheticRecording::kPacksPerPicture;
    const LONGLONG lastAt = lastPicture * LONGLONG(SyntheticRecording::kPack);
    const LONG cbLast = LONG(size - lastAt);
    source.Seek(lastAt);
    ASSERT_EQ(S_OK, source.Read(buffer, cbLast));
    LONG consumed = 0;
    REFERENCE_TIME last = 0;
    ASSERT_TRUE(parser.FindTimeStamp(buffer, cbLast, &consumed, &last));
    EXPECT_EQ(SyntheticRecording::TimeOfPack(lastPicture), last);
    EXPECT_GT(last, REFERENCE_TIME(hours * 3600 - 1) * kSecond);
    for (double at : {13.3, 14.0, hours - 0.1}) {
      const REFERENCE_TIME T = REFERENCE_TIME(at * 3600) * kSecond;
      CSeekSearch search(&source, &parser, buffer);
      const LONGLONG result = search.Find(T, parser.GetDuration(), size);
      SCOPED_TRACE(::testing::Message() << "T " << T << " result " << result);
      EXPECT_EQ(0, search.MapWindows());
      EXPECT_LE(search.WindowsRead(), 2 + std::log2(double(size) / 131072.0));
      int64_t pack = result / SyntheticRecording::kPack + (result % SyntheticRecording::kPack > 14 ? 1 : 0);
      int64_t picture = (pack + SyntheticRecording::kPacksPerPicture - 1) / SyntheticRecording::kPacksPerPicture;
      const REFERENCE_TIME first = SyntheticRecording::TimeOfPack(picture * SyntheticRecording::kPacksPerPicture);
      EXPECT_LE(first, T - 5000000);
      EXPECT_GE(first, T - 7500000 - 131072 / SyntheticRecording::kPack * SyntheticRecording::PackTime());
    }
  }
}

// A recording joined from pieces whose clocks jump, none of it read yet:
// the search maps each jump from its own windows, and a target in every
// segment lands in the band on the timeline.
TEST(SeekSearch, JumpsTheReaderHasNotReadAreMappedByTheSearch) {
  struct PieceClocks {
    double seconds;
    uint64_t shift;  // 90 kHz
  };
  const uint64_t kHour = 3600ULL * 90000;
  const std::vector<PieceClocks> specs = {
      {40, 0}, {30, uint64_t(3.1 * kHour)}, {50, uint64_t(1.5 * kHour)}, {20, (1ULL << 33) - 2 * kHour}};
  std::vector<SyntheticRecording> pieces;
  std::vector<LONGLONG> starts;
  LONGLONG size = 0;
  for (const PieceClocks& p : specs) {
    SyntheticLayout layout{true, true, true, false, false, false, 0};
    layout.clockShift = p.shift;
    pieces.emplace_back(SyntheticRecording::PacksFor(p.seconds), layout);
    starts.push_back(size);
    size += LONGLONG(pieces.back().Size());
  }
  CTestByteSource source(size, [&](LONGLONG llOffset, BYTE* p, LONG cb) {
    for (size_t k = 0; k < pieces.size(); ++k) {
      const LONGLONG from = std::max(llOffset, starts[k]);
      const LONGLONG to = std::min(llOffset + cb, starts[k] + LONGLONG(pieces[k].Size()));
      if (from < to) pieces[k].ReadAt(uint64_t(from - starts[k]), p + (from - llOffset), size_t(to - from));
    }
  });
  CRecordingPinFactory factory;
  CMpegPsParser parser(&factory);
  ASSERT_EQ(S_OK, parser.Probe(&source));
  BYTE buffer[CSeekSearch::kWindow];
  // Where each piece starts on the timeline: one picture after the last
  // picture of the piece before it.
  std::vector<REFERENCE_TIME> timelineStart = {0};
  for (size_t k = 0; k + 1 < pieces.size(); ++k) {
    const int64_t lastPicture =
        (pieces[k].Packs() - 1) / SyntheticRecording::kPacksPerPicture * SyntheticRecording::kPacksPerPicture;
    timelineStart.push_back(timelineStart[k] + SyntheticRecording::TimeOfPack(lastPicture) + 400000);
  }
  // Later pieces first: nothing of them has been read or mapped.
  for (size_t k = pieces.size(); k-- > 0;) {
    for (double into : {2.0, specs[k].seconds / 2, specs[k].seconds - 1.5}) {
      const REFERENCE_TIME T = timelineStart[k] + REFERENCE_TIME(into * kSecond);
      CSeekSearch search(&source, &parser, buffer);
      const LONGLONG result = search.Find(T, parser.GetDuration(), size);
      SCOPED_TRACE(::testing::Message() << "piece " << k << " T " << T << " result " << result);
      ASSERT_GE(result, starts[k]);
      ASSERT_LT(result, starts[k] + LONGLONG(pieces[k].Size()));
      const LONGLONG within = result - starts[k];
      int64_t pack = within / SyntheticRecording::kPack + (within % SyntheticRecording::kPack > 14 ? 1 : 0);
      int64_t picture = (pack + SyntheticRecording::kPacksPerPicture - 1) / SyntheticRecording::kPacksPerPicture;
      const REFERENCE_TIME first =
          timelineStart[k] + SyntheticRecording::TimeOfPack(picture * SyntheticRecording::kPacksPerPicture);
      EXPECT_LE(first, T - 5000000);
      EXPECT_GE(first, T - 7500000 - 131072 / SyntheticRecording::kPack * SyntheticRecording::PackTime());
    }
  }
  const std::vector<TimelineSegment> segments = parser.Timeline().Segments();
  ASSERT_EQ(pieces.size(), segments.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_EQ(starts[k], segments[k].llStart) << k;
    EXPECT_EQ(timelineStart[k], segments[k].rtStart) << k;
  }
}

}  // namespace
