// CMemoryByteSource: a byte source over bytes in memory, with a length
// result and a read result that a test can force.
#pragma once

#include <vector>

#include "parser/byte_source.h"

namespace qor_test {

class CMemoryByteSource : public CByteSource {
 public:
  explicit CMemoryByteSource(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
  virtual ~CMemoryByteSource() = default;

  HRESULT Length(LONGLONG* pTotal) override;
  HRESULT Seek(LONGLONG llPosition) override;
  HRESULT Read(BYTE* pBuffer, LONG cb) override;

  HRESULT m_hrLength = S_OK;   // what Length returns
  HRESULT m_hrRead = S_OK;     // a failure to return instead of reading
  int m_reads = 0;             // how many reads were asked for
  LONG m_lastReadCount = 0;    // the count of the last read

 private:
  std::vector<BYTE> m_bytes;   // the input
  LONGLONG m_position = 0;     // next read
};

}  // namespace qor_test
