// What a load lists for a chain's audio streams: which control entries
// count, in which order, and the fields and label of each entry.
#include <gtest/gtest.h>

#include <functional>

#include "ifo/stream_kind.h"
#include "ifo_image_writer.h"
#include "load_helpers.h"

namespace {

// One IFO image and what loading it must give. The order of the expected entries counts, and the
// two flags tell whether any listed stream is of the AC-3 or LPCM kind.
struct AudioCase {
  const char* name;
  std::function<void(CIfoImageWriter&)> build;  // one chain is already added
  std::vector<AudioEntry> expected;
  int hasAc3;
  int hasLpcm;
};

// Sample rates a new table does not hold, to show "left as it was".
constexpr int kUnchangedRate = 0;

// The table is built on the first call and kept, so the returned reference stays valid. In the
// cases, AddAudio takes coding, channels, rate code and language; Audio takes the control's index,
// whether it is available, and its stream number.
const std::vector<AudioCase>& AudioCases() {
  static const std::vector<AudioCase> cases = {
      {"two AC-3 streams",
       [](CIfoImageWriter& w) {
         // The number is added to the coding's base id: AC-3 numbers 0 and 1 become 0x80 and 0x81.
         // Rate code 0 is 48 kHz.
         w.AddAudio(0, 6, 0, "en").AddAudio(0, 6, 0, "de");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 1);
       },
       {{0xBD, 0x80, KIND_AC3, 6, 48, "AC3[0x80] - English"}, {0xBD, 0x81, KIND_AC3, 6, 48, "AC3[0x81] - Deutsch"}},
       1, 0},
      {"LPCM at 96 kHz",
       [](CIfoImageWriter& w) {
         // Coding 4 is LPCM with base id 0xA0, and rate code 1 is 96 kHz.
         w.AddAudio(4, 2, 1, "en");
         w.Chain(0).Audio(0, true, 0);
       },
       {{0xBD, 0xA0, KIND_LPCM, 2, 96, "LPCM[0xa0] - English"}}, 0, 1},
      {"MPEG-1 audio keeps its kind",
       [](CIfoImageWriter& w) {
         // MPEG audio has no sub-stream, yet its id 0xC0 is expected in the second id field, with
         // 0x00 in the first. Neither flag is set.
         w.AddAudio(2, 2, 0, "en");
         w.Chain(0).Audio(0, true, 0);
       },
       {{0x00, 0xC0, 0, 2, 48, "MPEG1[0xc0] - English"}}, 0, 0},
      {"MPEG-1 stream 1",
       [](CIfoImageWriter& w) {
         w.AddAudio(2, 2, 0, "fr").AddAudio(2, 1, 0, "en");
         w.Chain(0).Audio(0, false, 0).Audio(1, true, 1);
       },
       {{0x00, 0xC1, 0, 1, 48, "MPEG1[0xc1] - English"}}, 0, 0},
      {"DTS counts as AC-3",
       [](CIfoImageWriter& w) {
         // Coding 6 has its own base id, 0x88, but shares the AC-3 kind and so sets hasAc3.
         w.AddAudio(6, 6, 0, "en");
         w.Chain(0).Audio(0, true, 0);
       },
       {{0xBD, 0x88, KIND_AC3, 6, 48, "DTS[0x88] - English"}}, 1, 0},
      {"AC-3 stream 2 and its sub-stream id",
       [](CIfoImageWriter& w) {
         // Language and channels come from the attributes at the control's index, here the third
         // stream, while the id comes from the number: 0x80 + 2 = 0x82.
         w.AddAudio(0, 2, 0, "en").AddAudio(0, 2, 0, "en").AddAudio(0, 2, 0, "ja");
         w.Chain(0).Audio(2, true, 2);
       },
       {{0xBD, 0x82, KIND_AC3, 2, 48, "AC3[0x82] - Japanese"}}, 1, 0},
      {"frequency codes 2 and 3 leave the rate",
       [](CIfoImageWriter& w) {
         // These rate codes write no rate, so the entry keeps the value the new table had.
         w.AddAudio(0, 2, 2, "en").AddAudio(4, 2, 3, "en");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 1);
       },
       {{0xBD, 0x80, KIND_AC3, 2, kUnchangedRate, "AC3[0x80] - English"},
        {0xBD, 0xA1, KIND_LPCM, 2, kUnchangedRate, "LPCM[0xa1] - English"}},
       1, 1},
      {"channel counts 1 and 8",
       [](CIfoImageWriter& w) {
         w.AddAudio(4, 1, 0, "en").AddAudio(4, 8, 0, "en");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 1);
       },
       {{0xBD, 0xA0, KIND_LPCM, 1, 48, "LPCM[0xa0] - English"}, {0xBD, 0xA1, KIND_LPCM, 8, 48, "LPCM[0xa1] - English"}},
       0, 1},
      {"a number below its index is ignored",
       [](CIfoImageWriter& w) {
         // Control 1 is the second AC-3 stream but has number 0, which is below its index of 1.
         // Stream 0 counts towards that index although its control is unavailable.
         w.AddAudio(0, 2, 0, "en").AddAudio(0, 2, 0, "de");
         w.Chain(0).Audio(0, false, 0).Audio(1, true, 0);
       },
       {}, 0, 0},
      {"a later index overwrites an earlier one",
       [](CIfoImageWriter& w) {
         // Number 3 is not below either index, so both controls pass and claim the same AC-3 slot;
         // the second one's 2 channels and language remain.
         w.AddAudio(0, 6, 0, "en").AddAudio(0, 2, 0, "de");
         w.Chain(0).Audio(0, true, 3).Audio(1, true, 3);
       },
       {{0xBD, 0x83, KIND_AC3, 2, 48, "AC3[0x83] - Deutsch"}}, 1, 0},
      {"listed by ascending stream number",
       [](CIfoImageWriter& w) {
         // Index 1 has the lower number, 1 against 5, and so comes first.
         w.AddAudio(0, 6, 0, "en").AddAudio(0, 2, 0, "de");
         w.Chain(0).Audio(0, true, 5).Audio(1, true, 1);
       },
       {{0xBD, 0x81, KIND_AC3, 2, 48, "AC3[0x81] - Deutsch"}, {0xBD, 0x85, KIND_AC3, 6, 48, "AC3[0x85] - English"}},
       1, 0},
      // Authoring tools that number each coding from 0: the streams are
      // keyed by coding and number, and the number is checked against the
      // stream's index among its coding's streams.
      {"AC-3, LPCM and MPEG audio all numbered 0",
       [](CIfoImageWriter& w) {
         // Each stream is the first of its coding, so number 0 is not below its index there. Equal
         // numbers don't collide because the coding is part of the key, and they are listed in
         // index order.
         w.AddAudio(0, 6, 0, "en").AddAudio(4, 2, 1, "de").AddAudio(2, 2, 0, "fr");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 0).Audio(2, true, 0);
       },
       {{0xBD, 0x80, KIND_AC3, 6, 48, "AC3[0x80] - English"},
        {0xBD, 0xA0, KIND_LPCM, 2, 96, "LPCM[0xa0] - Deutsch"},
        {0x00, 0xC0, 0, 2, 48, "MPEG1[0xc0] - Francais"}},
       1, 1},
      {"numbered per coding, listed by number, then index",
       [](CIfoImageWriter& w) {
         // Sorted by number and then index, the pairs are (0,0), (0,2), (1,1) and (1,3), which
         // interleaves the two codings.
         w.AddAudio(2, 2, 0, "fr").AddAudio(2, 2, 0, "en").AddAudio(4, 2, 0, "de").AddAudio(4, 2, 0, "ja");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 1).Audio(2, true, 0).Audio(3, true, 1);
       },
       {{0x00, 0xC0, 0, 2, 48, "MPEG1[0xc0] - Francais"},
        {0xBD, 0xA0, KIND_LPCM, 2, 48, "LPCM[0xa0] - Deutsch"},
        {0x00, 0xC1, 0, 2, 48, "MPEG1[0xc1] - English"},
        {0xBD, 0xA1, KIND_LPCM, 2, 48, "LPCM[0xa1] - Japanese"}},
       0, 1},
      {"a number below its index within its coding is ignored",
       [](CIfoImageWriter& w) {
         // The second AC-3 stream has index 1 within its coding, so its number 0 is dropped. The
         // LPCM stream is third overall but first of its coding, so its number 0 stands.
         w.AddAudio(0, 2, 0, "en").AddAudio(0, 2, 0, "de").AddAudio(4, 2, 0, "fr");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 0).Audio(2, true, 0);
       },
       {{0xBD, 0x80, KIND_AC3, 2, 48, "AC3[0x80] - English"}, {0xBD, 0xA0, KIND_LPCM, 2, 48, "LPCM[0xa0] - Francais"}},
       1, 1},
      {"a later index overwrites an earlier one of its coding only",
       [](CIfoImageWriter& w) {
         // AC-3 index 2 replaces AC-3 index 0, and LPCM index 1 is untouched. The AC-3 entry now
         // sorts by index 2, which puts it after the LPCM one.
         w.AddAudio(0, 6, 0, "en").AddAudio(4, 2, 0, "fr").AddAudio(0, 2, 0, "de");
         w.Chain(0).Audio(0, true, 2).Audio(1, true, 2).Audio(2, true, 2);
       },
       {{0xBD, 0xA2, KIND_LPCM, 2, 48, "LPCM[0xa2] - Francais"}, {0xBD, 0x82, KIND_AC3, 2, 48, "AC3[0x82] - Deutsch"}},
       1, 1},
      {"DTS and coding 5 travel alike and count as one coding",
       [](CIfoImageWriter& w) {
         w.AddAudio(5, 2, 0, "en").AddAudio(6, 6, 0, "de");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 0);
       },
       {{0xBD, 0x88, KIND_AC3, 2, 48, "???[0x88] - English"}}, 1, 0},
      {"unavailable controls are skipped",
       [](CIfoImageWriter& w) {
         w.AddAudio(0, 2, 0, "en").AddAudio(0, 2, 0, "de");
         w.Chain(0).Audio(0, false, 0).Audio(1, true, 1);
       },
       {{0xBD, 0x81, KIND_AC3, 2, 48, "AC3[0x81] - Deutsch"}}, 1, 0},
      {"only the title set's streams are examined",
       [](CIfoImageWriter& w) {
         // AudioCount replaces the count that the two AddAudio calls would give, so the second
         // stream is passed over even though its control is available.
         w.AddAudio(0, 2, 0, "en").AddAudio(0, 2, 0, "de").AudioCount(1);
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 1);
       },
       {{0xBD, 0x80, KIND_AC3, 2, 48, "AC3[0x80] - English"}}, 1, 0},
      {"a count above 8 examines 8",
       [](CIfoImageWriter& w) {
         // All eight streams exist, but only controls 0 and 7 are available: the last valid index
         // must still be read, and the huge count must add nothing beyond it.
         for (int k = 0; k < 8; ++k) w.AddAudio(4, 2, 0, "en");
         w.AudioCount(0xFFFF);
         w.Chain(0).Audio(0, true, 0).Audio(7, true, 7);
       },
       {{0xBD, 0xA0, KIND_LPCM, 2, 48, "LPCM[0xa0] - English"}, {0xBD, 0xA7, KIND_LPCM, 2, 48, "LPCM[0xa7] - English"}},
       0, 1},
      {"unknown language leaves the name empty",
       [](CIfoImageWriter& w) {
         w.AddAudio(0, 2, 0, "xx");
         w.Chain(0).Audio(0, true, 0);
       },
       {{0xBD, 0x80, KIND_AC3, 2, 48, "AC3[0x80] - "}}, 1, 0},
      {"zero and blank language codes",
       [](CIfoImageWriter& w) {
         w.AddAudio(0, 2, 0, std::string("\0\0", 2)).AddAudio(0, 2, 0, "  ");
         w.Chain(0).Audio(0, true, 0).Audio(1, true, 1);
       },
       {{0xBD, 0x80, KIND_AC3, 2, 48, "AC3[0x80] - ???"}, {0xBD, 0x81, KIND_AC3, 2, 48, "AC3[0x81] - Not Specified"}},
       1, 0},
  };
  return cases;
}

TEST(AudioStreams, ListsWhatTheChainMakesAvailable) {
  for (const AudioCase& c : AudioCases()) {
    SCOPED_TRACE(c.name);
    CIfoImageWriter writer;
    // The chain must exist before build runs, since the cases reach it through Chain(0). Writer
    // and table are new for each case, so nothing carries over.
    writer.AddChain();
    c.build(writer);
    auto table = NewTable();
    EXPECT_EQ(LoadImage(writer.Build(), table.get()), "");
    EXPECT_EQ(ListedAudio(*table), c.expected);
    EXPECT_EQ(table->hasAc3, c.hasAc3);
    EXPECT_EQ(table->hasLpcm, c.hasLpcm);
    // No case adds a subpicture stream, so audio entries must not leak into that count.
    EXPECT_EQ(table->subpictureCount, 0);
  }
}

// Coding mode m of stream 1: the name and both ids of each row.
TEST(AudioStreams, EveryCodingModeHasItsNameAndIds) {
  struct Mode {
    int mode;
    int streamId;
    int substreamId;
    int32_t kind;
    const char* label;
  };
  // With number 1, the AC-3, LPCM, MPEG and DTS rows show their base id plus one. Modes 5 and 6
  // share id 0x89 and differ only in name.
  const Mode modes[] = {
      {0, 0xBD, 0x81, KIND_AC3, "AC3[0x81] - English"},   {1, 0x00, 0x01, 0, "???[0x1] - English"},
      {2, 0x00, 0xC1, 0, "MPEG1[0xc1] - English"},         {3, 0x00, 0xC9, 0, "MPEG2ext[0xc9] - English"},
      {4, 0xBD, 0xA1, KIND_LPCM, "LPCM[0xa1] - English"}, {5, 0xBD, 0x89, KIND_AC3, "???[0x89] - English"},
      {6, 0xBD, 0x89, KIND_AC3, "DTS[0x89] - English"},   {7, 0x00, 0x02, 0, "[0x2] - English"},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    CIfoImageWriter writer;
    // Only control 1 is available, with number 1, which meets the rule that a number may not be
    // below its index. The first stream is "de", so taking the wrong attributes would show as
    // Deutsch in the label.
    writer.AddChain().Audio(1, true, 1);
    writer.AddAudio(m.mode, 2, 0, "de").AddAudio(m.mode, 2, 0, "en");
    auto table = NewTable();
    LoadImage(writer.Build(), table.get());
    EXPECT_EQ(ListedAudio(*table), (std::vector<AudioEntry>{{m.streamId, m.substreamId, m.kind, 2, 48, m.label}}));
  }
}

}  // namespace
