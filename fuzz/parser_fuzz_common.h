// What the parser fuzzers share: a parser over a recording pin factory,
// probed over the fuzzer's bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/recording_pin_factory.h"
#include "tests/support/test_byte_source.h"

namespace qor_fuzz {

// A parser with its detectors reachable, for the fuzzers.
class CFuzzParser : public CMpegPsParser {
 public:
  using CMpegPsParser::CMpegPsParser;
  using CMpegPsParser::CreateAc3Stream;
  using CMpegPsParser::CreateLpcmStream;
  using CMpegPsParser::CreateMpegAudioStream;
  using CMpegPsParser::CreateSubpictureStream;
  using CMpegPsParser::CreateVideoStream;
};

struct ProbedParser {
  qor_test::CRecordingPinFactory factory;
  CFuzzParser parser{&factory};

  ProbedParser(const uint8_t* data, size_t size) {
    qor_test::CTestByteSource source(std::vector<BYTE>(data, data + size));
    parser.Probe(&source);
    // Forced streams, as the framework adds them after a probe.
    parser.AddPrivateStream(KIND_SUBPICTURE, 0, 0);
    parser.AddPrivateStream(KIND_AC3, 6, 48);
    parser.AddPrivateStream(KIND_LPCM, 0, 0);
  }
};

// Stops the run: the fuzz driver and libFuzzer both report an abort.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace qor_fuzz
