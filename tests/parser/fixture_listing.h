// What the parser makes of one recording, as text: the probe's result, every
// pin with every media type it offers (format blocks byte for byte), what
// each pin receives when the file is fed as the filter feeds it (bare
// payloads, and whole packets for the pins that offer them), and the time
// stamps the seek search would find. A listing recorded from the fixtures
// and compared on every run shows any change of behaviour on them.
#pragma once

#include <string>

#include "tests/support/ps_builder.h"

namespace qor_test {

std::string ListParserOutput(const Bytes& file);

}  // namespace qor_test
