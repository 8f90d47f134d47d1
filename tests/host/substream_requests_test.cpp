// The warnings for sub-streams asked for that the filter never met.
#include <gtest/gtest.h>

#include "host/commands/substream_requests.h"
#include "ifo/stream_kind.h"

namespace {

// The value initialisation zeroes the fields not set here. 0xBD is private stream 1, which carries
// the sub-streams of a DVD.
TIMESHIFT_STREAM Met(LONG kind, BYTE sub) {
  TIMESHIFT_STREAM s{};
  s.bStreamId = 0xBD;
  s.bSubstreamId = sub;
  s.bHasSubstream = 1;
  s.kind = kind;
  return s;
}

// An empty list leaves that kind's option at its default, which is not the same as asking for
// nothing.
HostOptions Asking(std::vector<int> ac3, std::vector<int> sub) {
  HostOptions o;
  if (!ac3.empty()) o.ac3 = SubstreamChoice{true, ac3};
  if (!sub.empty()) o.subpicture = SubstreamChoice{true, sub};
  return o;
}

TEST(UnmetSubstreams, OneWarningPerIdNeverMet) {
  const std::vector<TIMESHIFT_STREAM> met = {Met(KIND_AC3, 0x80), Met(KIND_AC3, 0x81), Met(KIND_SUBPICTURE, 0x20)};
  struct Case {
    const char* name;
    HostOptions options;
    std::vector<std::string> warnings;
  };
  // Whole lists are compared, so a surplus or missing warning fails too. The ids in brackets are
  // those met of the same kind only, and 255, which turns subtitles off, must not count as an id
  // never met.
  const Case cases[] = {
      {"nothing asked", HostOptions(), {}},
      {"all met", Asking({0x80, 0x81}, {0x20}), {}},
      {"subtitles off", Asking({}, {255}), {}},
      {"one of two missing",
       Asking({0x81, 0x85}, {}),
       {"warning: --ac3 0x85: no AC-3 sub-stream 0x85 in what was read (met: 0x80, 0x81); its file is empty"}},
      {"a kind never met",
       [] {
         // Asking takes no LPCM list, so this row sets the option itself.
         HostOptions o;
         o.lpcm = SubstreamChoice{true, {0xA0}};
         return o;
       }(),
       {"warning: --lpcm 0xa0: no LPCM sub-stream 0xa0 in what was read (none met); its file is empty"}},
      {"subpicture", Asking({}, {0x21}),
       {"warning: --sub 0x21: no subpicture sub-stream 0x21 in what was read (met: 0x20); its file is empty"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnmetSubstreamWarnings(c.options, met), c.warnings) << c.name;
}

}  // namespace
