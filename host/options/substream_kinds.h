// The kinds of private stream whose sub-stream the user chooses, each
// with the pin that carries it, the option that chooses it and the words
// messages use for it: one table for every command that deals in them.
#pragma once

#include "host/options/host_options.h"
#include "ifo/stream_kind.h"
#include "wintypes.h"

struct SubstreamKind {
  LONG kind;                           // KIND_AC3, KIND_DTS, KIND_LPCM or KIND_SUBPICTURE
  const char* pinName;                 // the filter's pin of that kind
  const char* option;                  // the command-line option that chooses it
  const char* coding;                  // the coding as messages name it
  SubstreamChoice HostOptions::*choice;  // what the option chose
};

inline constexpr SubstreamKind kSubstreamKinds[] = {
    {KIND_AC3, "AC3", "--ac3", "AC-3", &HostOptions::ac3},
    {KIND_DTS, "DTS", "--dts", "DTS", &HostOptions::dts},
    {KIND_LPCM, "LPCM", "--lpcm", "LPCM", &HostOptions::lpcm},
    {KIND_SUBPICTURE, "Subpicture", "--sub", "subpicture", &HostOptions::subpicture},
};

// The entry of `kind`, or NULL for a kind without sub-streams to choose.
inline const SubstreamKind* FindSubstreamKind(LONG kind) {
  for (const SubstreamKind& k : kSubstreamKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}
