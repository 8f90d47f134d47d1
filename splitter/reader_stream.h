// CReaderStream: the parser's byte source over the input's IAsyncReader, for
// reading the input outside the streaming thread (the probe at connection,
// every seek search). A plain local of one operation: it borrows the reader
// and must not outlive the input's connection.
#pragma once

#include "parser/byte_source.h"
#include "platform.h"

class CReaderStream final : public CByteSource {
 public:
  // Borrows the reader; the first read is at byte 0.
  explicit CReaderStream(IAsyncReader* pReader);

  // The reader's total length and result, unchanged: S_OK, another success
  // code for an estimate, or a failure (*pTotal is then whatever the reader
  // left in it). A recording still being written grows from call to call.
  HRESULT Length(LONGLONG* pTotal) override;
  // Moves the next read; not checked against the length. Always S_OK.
  HRESULT Seek(LONGLONG llPosition) override;
  // SyncRead of cb bytes at the position. Only S_OK advances the position;
  // S_FALSE (the read ran into the end of the input) and failures leave it,
  // and how much of the buffer was filled is the reader's business.
  // E_INVALIDARG for a negative count, without asking the reader.
  HRESULT Read(BYTE* pBuffer, LONG cb) override;

 private:
  IAsyncReader* m_pReader;   // the input's reader; borrowed
  LONGLONG m_llPosition = 0;  // byte offset of the next read
};
