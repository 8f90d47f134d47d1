/*
 * Serves reads from a byte vector, all or nothing: a read that would pass the end copies nothing
 * and leaves the position where it was.
 */
#include "tests/support/memory_byte_source.h"

#include <cstring>

namespace qor_test {

HRESULT CMemoryByteSource::Length(LONGLONG* pTotal) {
  *pTotal = LONGLONG(m_bytes.size());
  return m_hrLength;
}

HRESULT CMemoryByteSource::Seek(LONGLONG llPosition) {
  m_position = llPosition;
  return S_OK;
}

HRESULT CMemoryByteSource::Read(BYTE* pBuffer, LONG cb) {
  ++m_reads;
  m_lastReadCount = cb;
  // A forced failure still counts as a read.
  if (m_hrRead != S_OK) return m_hrRead;
  if (cb < 0 || m_position < 0 || m_position + cb > LONGLONG(m_bytes.size())) return S_FALSE;
  if (cb > 0) std::memcpy(pBuffer, m_bytes.data() + m_position, size_t(cb));
  m_position += cb;
  return S_OK;
}

}  // namespace qor_test
