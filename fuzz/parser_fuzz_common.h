// What the parser fuzzers share: a parser over a recording pin factory,
// probed over the fuzzer's bytes.
#pragma once

#include <algorithm>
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
    // Reading on as the framework lets it, in odd steps as a growing input
    // would give them, to the end of the input.
    LONGLONG llUpTo = CMpegPsParser::kProbeWindow;
    for (BOOL bDone = FALSE; !bDone && parser.ProbeExtension() > 0;) {
      llUpTo = std::min<LONGLONG>(llUpTo + 4099, LONGLONG(size));
      const HRESULT hr = parser.ProbeFurther(&source, llUpTo, &bDone);
      if ((hr != S_OK && hr != VFW_E_TYPE_NOT_ACCEPTED) || llUpTo == LONGLONG(size)) break;
    }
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
