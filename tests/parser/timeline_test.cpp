// Recordings whose clocks jump (tests/data/jumps, made by make_jumps.sh from
// real DVD-style recordings joined or shifted): the parser makes one segment
// per piece, found where the script joined them, and every sample's time lies
// on one continuous timeline; the first segment's times are those of the
// first piece alone.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "parser/pts.h"
#include "tests/parser/parser_harness.h"
#include "tests/support/temp_file.h"

namespace qor_test {
namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kFrame = 400000;  // 25 pictures a second
// At 64 kbit/s a DVD audio packet holds about a quarter of a second.
constexpr REFERENCE_TIME kAudioPacket = 3000000;

struct Piece {
  LONGLONG offset;
  ULONGLONG firstPts;
};

struct Reference {
  std::vector<Piece> pieces;
  LONG cPictures = 0;  // of all pieces, as ffprobe counts them
};

// A fixture as its script wrote it in reference.txt.
Reference ReferenceOf(const std::string& name) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/data/jumps/reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string file;
    size_t bytes = 0;
    words >> file >> bytes;
    if (file != name) continue;
    Reference out;
    std::string piece;
    while (words >> piece) {
      if (piece.rfind("frames=", 0) == 0) {
        out.cPictures = std::stol(piece.substr(7));
        continue;
      }
      const size_t colon = piece.find(':');
      out.pieces.push_back({std::stoll(piece.substr(0, colon)), std::stoull(piece.substr(colon + 1))});
    }
    return out;
  }
  ADD_FAILURE() << name << " is not in reference.txt";
  return {};
}

Bytes Fixture(const std::string& name) {
  return ReadWholeFile(std::string(QOR_SOURCE_DIR) + "/tests/data/jumps/" + name);
}

// Feeds the bytes in 64 KiB buffers with their file offsets, as the filter
// does.
void FeedAsTheFilterDoes(CMpegPsParser& parser, const Bytes& file) {
  size_t consumed = 0;
  size_t available = 0;
  bool bFirst = true;
  while (available < file.size()) {
    available = std::min(file.size(), available + 65536);
    parser.SetInputOffset(LONGLONG(consumed), bFirst ? TRUE : FALSE);
    bFirst = false;
    LONG cb = 0;
    ASSERT_EQ(S_OK, parser.ParseBuffer(file.data() + consumed, LONG(available - consumed), &cb));
    consumed += size_t(cb);
  }
}

std::vector<REFERENCE_TIME> Times(const CRecordingStreamSink* pSink) {
  std::vector<REFERENCE_TIME> out;
  for (const DeliveredSample& s : pSink->Samples()) {
    if (s.timeValid) out.push_back(s.time);
  }
  return out;
}

// The jump rule between two packs read one after the other: a clock that
// goes back, or runs ahead of the bytes' pace at the mux rate by more than
// kJumpBeyondPace. A wrap of the 33-bit clock, a clock that stands still and
// one that runs slower than the mux rate allows are no jumps.
TEST(TimelineJumpRule, BetweenSuccessivePacks) {
  constexpr ULONGLONG kWrap = 1ULL << 33;
  const LONGLONG llPace = 2048LL * 90000 / (25200 * 50);  // one 2048-byte pack at 10.08 Mbit/s
  struct Case {
    const char* name;
    ULONGLONG from;
    ULONGLONG to;
    bool jump;
  } cases[] = {
      {"on pace", 1000, 1000 + ULONGLONG(llPace), false},
      {"standing still", 1000, 1000, false},
      {"slower than the mux rate allows", 1000, 1000 + 90000, false},
      {"one tick back", 1000, 999, true},
      {"an hour back", 4 * 3600 * 90000ULL, 3 * 3600 * 90000ULL, true},
      {"pace and the bound", 1000, 1000 + ULONGLONG(llPace + CTimeline::kJumpBeyondPace), false},
      {"one tick beyond", 1000, 1000 + ULONGLONG(llPace + CTimeline::kJumpBeyondPace) + 1, true},
      {"across the wrap", kWrap - 10, 20, false},
      {"back across the wrap", 20, kWrap - 10, true},
      {"3.1 h ahead", 1000, 1000 + 3348 * 300000ULL, true},
  };
  for (const Case& c : cases) {
    CTimeline timeline;
    timeline.Reset(0);
    TimelineCursor cursor;
    timeline.Load(0, &cursor);
    PackHeaderInfo a{c.from, 25200, 14};
    PackHeaderInfo b{c.to % kWrap, 25200, 14};
    EXPECT_FALSE(timeline.NotePack(&cursor, 0, a, false)) << c.name;
    EXPECT_EQ(0, cursor.iSegment) << c.name;
    EXPECT_EQ(c.jump, timeline.NotePack(&cursor, 2048, b, true)) << c.name;
    EXPECT_EQ(c.jump ? 1 : 0, cursor.iSegment) << c.name;
    timeline.Publish(&cursor);
    EXPECT_EQ(c.jump ? 2u : 1u, timeline.Count()) << c.name;
    // Read again after a seek, the same pack begins the same segment.
    timeline.Load(0, &cursor);
    cursor.bHasLastPack = false;
    EXPECT_FALSE(timeline.NotePack(&cursor, 2048, b, false)) << c.name;
    EXPECT_EQ(c.jump ? 1 : 0, cursor.iSegment) << c.name;
    // The first segment knows both packs when there was no jump.
    timeline.Publish(&cursor);
    EXPECT_EQ(c.jump ? 0 : 2048, timeline.Segments()[0].llKnownEnd) << c.name;
  }
}

struct JumpCase {
  const char* file;
  REFERENCE_TIME joinSlack; // how far the first picture after a jump may lie from the segment's start
};

class TimelineOfJumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(TimelineOfJumps, OneSegmentPerPieceOnOneContinuousTimeline) {
  const JumpCase& c = GetParam();
  const Bytes file = Fixture(c.file);
  const Reference ref = ReferenceOf(c.file);
  const std::vector<Piece>& pieces = ref.pieces;
  ASSERT_GE(pieces.size(), 2u);
  ParserHarness h;
  ASSERT_EQ(S_OK, h.Probe(file));
  FeedAsTheFilterDoes(*h.parser, file);

  const std::vector<TimelineSegment> segments = h.parser->Timeline().Segments();
  ASSERT_EQ(pieces.size(), segments.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_EQ(pieces[k].offset, segments[k].llStart) << k;
    EXPECT_EQ(pieces[k].firstPts, segments[k].firstPts) << k;
    if (k > 0) {
      EXPECT_EQ(CTimeline::EndOf(segments[k - 1]), segments[k].rtStart) << k;
    }
  }
  // The timeline lasts what the pictures last; a segment ends a picture
  // after its last stamped one, or where its audio ends when that is later;
  // and at this low bitrate up to three pictures share a packet and its one
  // stamp.
  const REFERENCE_TIME rtEnd = CTimeline::EndOf(segments.back());
  EXPECT_GE(double(rtEnd), double(ref.cPictures * kFrame - 3 * kFrame * LONG(segments.size())));
  EXPECT_LE(double(rtEnd), double(ref.cPictures * kFrame + kAudioPacket * LONG(segments.size())));

  // Video: times by segment (the discontinuity flag opens each).
  const CRecordingStreamSink* pVideo = h.Pin(L"Video");
  ASSERT_NE(nullptr, pVideo);
  std::vector<std::vector<REFERENCE_TIME>> bySegment(1);
  for (const DeliveredSample& s : pVideo->Samples()) {
    if (s.discontinuity) bySegment.emplace_back();
    if (s.timeValid) bySegment.back().push_back(s.time);
  }
  ASSERT_EQ(pieces.size(), bySegment.size()) << "one discontinuity per jump";
  for (size_t k = 0; k < bySegment.size(); ++k) {
    ASSERT_FALSE(bySegment[k].empty()) << k;
    const auto [pMin, pMax] = std::minmax_element(bySegment[k].begin(), bySegment[k].end());
    EXPECT_GE(*pMin, segments[k].rtStart - c.joinSlack) << k;
    EXPECT_LT(*pMax, k + 1 < segments.size() ? segments[k + 1].rtStart : rtEnd) << k;
    if (k > 0) {
      // Continuous: the next segment's first picture follows the last one's
      // end, or the end of its audio when that lasts longer (one packet of
      // it at most).
      const REFERENCE_TIME lastBefore = *std::max_element(bySegment[k - 1].begin(), bySegment[k - 1].end());
      EXPECT_GE(*pMin, lastBefore + kFrame - c.joinSlack) << k;
      EXPECT_LE(*pMin, lastBefore + kFrame + kAudioPacket + c.joinSlack) << k;
    }
  }
  // Audio follows the same timeline: one discontinuity per jump, no time
  // far off it.
  // far off it; no audio of a segment starts before the last one's ended.
  const CRecordingStreamSink* pAudio = h.Pin(L"Audio");
  ASSERT_NE(nullptr, pAudio);
  std::vector<std::vector<REFERENCE_TIME>> audioBySegment(1);
  for (const DeliveredSample& s : pAudio->Samples()) {
    if (s.discontinuity) audioBySegment.emplace_back();
    if (s.timeValid) {
      audioBySegment.back().push_back(s.time);
      EXPECT_GE(s.time, -kSecond);
      EXPECT_LE(s.time, rtEnd);
    }
  }
  ASSERT_EQ(pieces.size(), audioBySegment.size());
  for (size_t k = 1; k < audioBySegment.size(); ++k) {
    ASSERT_FALSE(audioBySegment[k].empty() || audioBySegment[k - 1].empty()) << k;
    EXPECT_GT(*std::min_element(audioBySegment[k].begin(), audioBySegment[k].end()),
              *std::max_element(audioBySegment[k - 1].begin(), audioBySegment[k - 1].end()))
        << k;
    EXPECT_GE(*std::min_element(audioBySegment[k].begin(), audioBySegment[k].end()), segments[k].rtStart - kAudioPacket)
        << k;
  }

  // The first segment is today's timeline: the first piece parsed alone
  // gives its pictures the same times.
  const Bytes first(file.begin(), file.begin() + pieces[1].offset);
  ParserHarness alone;
  ASSERT_EQ(S_OK, alone.Probe(first));
  FeedAsTheFilterDoes(*alone.parser, first);
  EXPECT_EQ(Times(alone.Pin(L"Video")), bySegment[0]);
  EXPECT_EQ(1u, alone.parser->Timeline().Count());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TimelineOfJumps,
                         ::testing::Values(JumpCase{"joined.vob", kFrame / 100},
                                           // A jump mid-GOP: the B pictures after it whose
                                           // references lie before it carry no time, so
                                           // none comes before the segment's start.
                                           JumpCase{"midgop.vob", kFrame / 100},
                                           JumpCase{"spanning.vob", kFrame / 100}),
                         [](const ::testing::TestParamInfo<JumpCase>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qor_test
