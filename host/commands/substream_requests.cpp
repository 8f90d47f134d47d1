/*
 * Walks kSubstreamKinds, takes the ids chosen for each entry through its member pointer, and looks
 * for them among the streams met. An empty result means that nothing asked for was missing.
 */
#include "host/commands/substream_requests.h"

#include "host/common/text_format.h"
#include "host/options/substream_kinds.h"
#include "ifo/stream_kind.h"

std::vector<std::string> UnmetSubstreamWarnings(const HostOptions& o, const std::vector<TIMESHIFT_STREAM>& met) {
  std::vector<std::string> warnings;
  for (const SubstreamKind& a : kSubstreamKinds) {
    const SubstreamChoice& choice = o.*a.choice;
    if (!choice.given) continue;
    std::string seen;
    for (const TIMESHIFT_STREAM& s : met) {
      // Collected by kind purely for the message: with 0x80 and 0x81 met, it ends up listing both,
      // separated by a comma.
      if (s.kind == a.kind && s.bHasSubstream) seen += (seen.empty() ? "" : ", ") + HexId(s.bSubstreamId);
    }
    for (int id : choice.ids) {
      if (id == SUBSTREAM_NONE) continue;
      bool bMet = false;
      // The match itself goes by stream 0xBD and the sub-stream id, not by kind.
      for (const TIMESHIFT_STREAM& s : met) bMet = bMet || (s.bStreamId == 0xBD && s.bHasSubstream && s.bSubstreamId == id);
      if (bMet) continue;
      warnings.push_back(std::string("warning: ") + a.option + " " + HexId(id) + ": no " + a.coding + " sub-stream " +
                         HexId(id) + " in what was read (" + (seen.empty() ? std::string("none met") : "met: " + seen) +
                         "); its file is empty");
    }
  }
  return warnings;
}
