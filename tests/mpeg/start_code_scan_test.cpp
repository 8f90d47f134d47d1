// The fast search for PES start codes.
#include "mpeg/start_code_scan.h"

#include <gtest/gtest.h>

#include <random>

#include "mpeg/pes_packet.h"
#include "tests/support/ps_builder.h"

namespace qor_test {
namespace {

// The byte-at-a-time search the fast one must agree with.
const uint8_t* NaiveFind(const uint8_t* p, const uint8_t* pEnd) {
  for (; pEnd - p > 4; ++p) {
    if (mpeg::IsPesStartCode(p)) return p;
  }
  return nullptr;
}

TEST(FindPesStartCode, AgreesWithByteByByteSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    Bytes data(size_t(rng() % 64));
    // Mostly zeros, ones and start-code bytes, so prefixes are frequent.
    const uint8_t alphabet[] = {0x00, 0x00, 0x01, 0xBA, 0xBC, 0xE0, 0xBB, 0xFF, 0x42};
    for (auto& b : data) b = alphabet[rng() % sizeof(alphabet)];
    const uint8_t* begin = data.data();
    const uint8_t* end = begin + data.size();
    for (const uint8_t* p = begin; p <= end; ++p) {
      ASSERT_EQ(NaiveFind(p, end), mpeg::FindPesStartCode(p, end)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace qor_test
