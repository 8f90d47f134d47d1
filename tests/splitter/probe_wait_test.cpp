// CProbeWait: when the connection probes an input that may have just begun.
#include "splitter/probe_wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Any length from this one up is probed at the first look; each shorter one in the cases has to
// rest or run out the wait.
constexpr LONGLONG kWindow = 262144;

// The input's length at a time, and whether the probe is to run then.
struct Look {
  // Compared only as a distance from earlier looks, so a case may start at any value; two looks
  // may share a time to show the length before and after a growth.
  DWORD dwAtMs;
  LONGLONG llLength;
  bool bProbe;
};
struct WaitCase {
  const char* label;
  std::vector<Look> looks;
};

// Each case replays its looks in order on one CProbeWait, since an answer depends on the lengths
// and times seen before.
TEST(ProbeWait, ProbesOnceTheWindowIsThereTheInputRestsOrTheWaitIsOver) {
  const DWORD kQuiet = CProbeWait::kQuietMs;
  const DWORD kPause = CProbeWait::kQuietAfterGrowthMs;
  const DWORD kMax = CProbeWait::kMaxWaitMs;
  // Before any growth a non-empty input must rest for kQuiet, afterwards for kPause: growth last
  // seen at 500 + kPause - 1 gives a probe kPause later. An empty input never counts as resting,
  // and at kMax even a length that has just grown is probed.
  const WaitCase cases[] = {
      {"the window is there", {{0, kWindow, true}}},
      {"more than the window", {{0, 10 * kWindow, true}}},
      {"a short finished file rests", {{0, 5000, false}, {kQuiet - 1, 5000, false}, {kQuiet, 5000, true}}},
      {"a growing file is waited for until the window fills",
       {{0, 5000, false}, {60, 70000, false}, {120, 140000, false}, {180, 210000, false}, {240, kWindow, true}}},
      {"each growth starts the quiet anew",
       {{0, 5000, false}, {kQuiet - 1, 6000, false}, {kQuiet - 1 + kPause - 1, 7000, false},
        {kQuiet - 1 + kPause - 1 + kPause, 7000, true}}},
      {"a writer that reopens its file per piece is waited for through its pauses",
       {{0, 2048, false}, {500, 4096, false}, {500 + kQuiet, 4096, false}, {500 + kPause - 1, 4096, false},
        {500 + kPause - 1, 6144, false}, {500 + kPause - 1 + kPause, 6144, true}}},
      {"an empty file is waited for to the end", {{0, 0, false}, {kQuiet, 0, false}, {kMax - 1, 0, false}, {kMax, 0, true}}},
      {"an empty file that begins to grow",
       {{0, 0, false}, {1000, 0, false}, {1050, 16384, false}, {1050 + kPause - 1, 16384, false},
        {1050 + kPause, 16384, true}}},
      {"a slow writer: the wait ends after its limit",
       {{0, 100, false}, {kQuiet - 1, 200, false}, {kQuiet - 1 + kPause - 1, 300, false}, {kMax - 1, 400, false},
        {kMax, 500, true}}},
      {"a clock that wraps", {{0xFFFFFFF0u, 1000, false}, {0xFFFFFFF0u + kQuiet, 1000, true}}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.label);
    CProbeWait wait(kWindow);
    for (size_t i = 0; i < c.looks.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "look " << i);
      const Look& look = c.looks[i];
      // Starts non-zero, so a probing look passes only if ProbeNow itself writes the 0.
      DWORD dwWait = 12345;
      EXPECT_EQ(look.bProbe, wait.ProbeNow(look.llLength, look.dwAtMs, &dwWait));
      if (look.bProbe) {
        EXPECT_EQ(0u, dwWait);
      } else {
        // A zero wait would make a polling caller spin; one above kPollMs would let it notice
        // growth late.
        EXPECT_GT(dwWait, 0u);
        EXPECT_LE(dwWait, CProbeWait::kPollMs);
      }
    }
  }
}

}  // namespace
