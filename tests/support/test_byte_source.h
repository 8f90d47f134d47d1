// CTestByteSource: the parser's byte source for tests, over bytes in memory
// or over content made on demand (a synthetic recording of gigabytes, or
// windows that carry their own position), so that a test can read far more
// than it keeps. It records where every read started, and a test can force
// what Length and Read return.
#pragma once

#include <functional>
#include <vector>

#include "parser/byte_source.h"

namespace qor_test {

class CTestByteSource : public CByteSource {
 public:
  // Writes the cb bytes at llOffset into p; the range lies inside the length.
  using Content = std::function<void(LONGLONG llOffset, BYTE* p, LONG cb)>;

  // Over these bytes.
  explicit CTestByteSource(std::vector<BYTE> bytes);
  // Over llLength bytes that `content` makes as they are read.
  CTestByteSource(LONGLONG llLength, Content content);
  virtual ~CTestByteSource() = default;

  HRESULT Length(LONGLONG* pTotal) override;
  HRESULT Seek(LONGLONG llPosition) override;
  // Reads outside the length (or of a negative count) give S_FALSE and
  // leave the buffer and the position as they were.
  HRESULT Read(BYTE* pBuffer, LONG cb) override;

  HRESULT m_hrLength = S_OK;              // what Length returns
  HRESULT m_hrRead = S_OK;                // a failure to return instead of reading
  std::vector<LONGLONG> m_readPositions;  // where each read asked for started
  LONG m_lastReadCount = 0;               // the count of the last read

 private:
  std::vector<BYTE> m_bytes;   // the input, when it is held in memory
  LONGLONG m_llLength;         // the input's length
  Content m_content;           // makes the input, when it is not held
  LONGLONG m_llPosition = 0;   // next read
};

}  // namespace qor_test
