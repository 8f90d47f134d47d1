/*
 * Serves reads from memory or from a callback behind one shared position, which Seek sets
 * unchecked and a successful Read moves on.
 */
#include "tests/support/test_byte_source.h"

#include <cstring>

namespace qor_test {

CTestByteSource::CTestByteSource(std::vector<BYTE> bytes)
    : m_bytes(std::move(bytes)), m_llLength(LONGLONG(m_bytes.size())) {}

CTestByteSource::CTestByteSource(LONGLONG llLength, Content content)
    : m_llLength(llLength), m_content(std::move(content)) {}

HRESULT CTestByteSource::Length(LONGLONG* pTotal) {
  *pTotal = m_llLength;
  return m_hrLength;
}

HRESULT CTestByteSource::Seek(LONGLONG llPosition) {
  m_llPosition = llPosition;
  return S_OK;
}

HRESULT CTestByteSource::Read(BYTE* pBuffer, LONG cb) {
  m_readPositions.push_back(m_llPosition);
  m_lastReadCount = cb;
  if (m_hrRead != S_OK) return m_hrRead;
  // Subtracting keeps a large cb from overflowing the test. At position 8 of 10, a count of 2
  // succeeds and 3 gives S_FALSE.
  if (cb < 0 || m_llPosition < 0 || cb > m_llLength - m_llPosition) return S_FALSE;
  if (m_content) {
    m_content(m_llPosition, pBuffer, cb);
  } else if (cb > 0) {
    std::memcpy(pBuffer, m_bytes.data() + m_llPosition, size_t(cb));
  }
  m_llPosition += cb;
  return S_OK;
}

}  // namespace qor_test
