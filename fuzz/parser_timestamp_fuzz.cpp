// FindTimeStamp over the fuzzer's bytes, resumed from each consumed count
// the way the seek search walks a window.
#include "fuzz/parser_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor_fuzz::ProbedParser probed(data, size);
  const std::vector<BYTE> window(data, data + size);
  const BYTE* p = window.data();
  LONG n = LONG(window.size());
  while (n > 0) {
    LONG consumed = -1;
    REFERENCE_TIME t = 0;
    const BOOL found = probed.parser.FindTimeStamp(p, n, &consumed, &t);
    qor_fuzz::Check(consumed >= 0 && consumed <= n);
    // A found stamp ends a packet, which is at least 9 bytes long.
    qor_fuzz::Check(!found || consumed >= 9);
    if (consumed == 0) break;
    p += consumed;
    n -= consumed;
  }
  // Nothing is delivered by the search.
  for (size_t i = 0; i < probed.factory.PinCount(); ++i) {
    qor_fuzz::Check(probed.factory.Pin(i)->SampleCount() == 0);
  }
  return 0;
}
