// The 5-byte time stamp field of PES headers (PTS and DTS alike).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// Reads the field b[0..4]. False when its prefix (the top three bits of
// b[0], 001 for both '0010' and '0011') or either marker bit of b[2] and
// b[4] is wrong; the marker bit of b[0] is not checked.
bool ReadPtsField(const uint8_t* b, uint64_t* pPts);

// Bytes of the field.
constexpr size_t kPtsFieldBytes = 5;

// Writes the 33 low bits of pts as the field of a PES header whose
// PTS_DTS_flags are '10': prefix '0010', every marker bit set.
void WritePtsField(uint64_t pts, uint8_t* out);

}  // namespace mpeg
