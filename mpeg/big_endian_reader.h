// A bounded reader of big-endian numbers over untrusted bytes. A read that
// would run past the end fails: it returns 0, leaves the cursor where it was
// and marks the reader failed for good, so a decoder can read a whole record
// and check Ok() once at the end instead of testing every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CBigEndianReader {
 public:
  // Reads the `size` bytes at `data`, which must outlive the reader.
  CBigEndianReader(const uint8_t* data, size_t size) : m_pData(data), m_cbSize(data ? size : 0) {}

  // Moves the cursor to byte `offset`; an offset past the end fails.
  bool Seek(size_t offset) {
    if (offset > m_cbSize) return Fail();
    m_cbPos = offset;
    return true;
  }

  // Moves the cursor forward by `count` bytes.
  bool Skip(size_t count) {
    if (!Has(count)) return Fail();
    m_cbPos += count;
    return true;
  }

  uint8_t ReadU8() { return static_cast<uint8_t>(ReadUnsigned(1)); }
  uint16_t ReadU16() { return static_cast<uint16_t>(ReadUnsigned(2)); }
  uint32_t ReadU32() { return static_cast<uint32_t>(ReadUnsigned(4)); }

  // Copies `count` bytes to `out`; on failure `out` is left untouched.
  bool ReadBytes(void* out, size_t count) {
    if (!Has(count)) return Fail();
    if (count != 0) std::memcpy(out, m_pData + m_cbPos, count);
    m_cbPos += count;
    return true;
  }

  // False once any operation has failed.
  bool Ok() const { return !m_bFailed; }
  size_t Offset() const { return m_cbPos; }
  size_t Remaining() const { return m_cbSize - m_cbPos; }

 private:
  // Written as a subtraction so that a huge count cannot wrap the sum.
  bool Has(size_t count) const { return count <= m_cbSize - m_cbPos; }

  bool Fail() {
    m_bFailed = true;
    return false;
  }

  uint32_t ReadUnsigned(size_t count) {
    if (!Has(count)) {
      Fail();
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | m_pData[m_cbPos + i];
    m_cbPos += count;
    return value;
  }

  const uint8_t* m_pData;  // borrowed bytes being read
  size_t m_cbSize;         // number of readable bytes at m_pData
  size_t m_cbPos = 0;      // cursor: offset of the next byte to read
  bool m_bFailed = false;  // sticky: set by the first failed operation
};
