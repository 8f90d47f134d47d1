// Finding start codes (00 00 01 xx) in a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpeg {

// The first position q in [p, pEnd - 5] at which the bytes are a PES start
// code 00 00 01 BC..FF, or NULL. The same answer as stepping one byte at a
// time while more than 4 bytes remain, found with a vectorised search for
// the 01 byte.
const uint8_t* FindPesStartCode(const uint8_t* p, const uint8_t* pEnd);

// Offset of the first 00 00 01 prefix in cb bytes at p that has a fourth
// byte behind it, at or after `from`; cb when there is none.
size_t FindStartCodePrefix(const uint8_t* p, size_t cb, size_t from = 0);

// Offset of the first start code 00 00 01 `code` in cb bytes at p, at or
// after `from`; cb when there is none.
size_t FindStartCodeOf(uint8_t code, const uint8_t* p, size_t cb, size_t from = 0);

}  // namespace mpeg
