// The languages an IFO gives a recording's streams, as the filter's stream
// table carries them: audio labels "AC3[0x80] - English", subpicture labels
// "English[0x20]". The table keeps the languages' names only; their
// two-letter codes come back through the IFO reader's own table of names
// (shared data, ifo/language_names.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "ifo/stream_info_table.h"

struct StreamLanguage {
  std::string name;  // as the IFO reader names it, e.g. "Deutsch"; empty when the table does not list the stream
  std::string code;  // two letters, e.g. "de"; empty when not known
};

// The language of a stream (PES stream id and, in private stream 1, the
// sub-stream id) in the table.
StreamLanguage FindStreamLanguage(const StreamInfoTable& table, uint8_t streamId, uint8_t substreamId);
// The two-letter code of a language's name; empty for none.
std::string LanguageCodeOfName(const std::string& name);
