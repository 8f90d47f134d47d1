#include "splitter/reader_stream.h"

CReaderStream::CReaderStream(IAsyncReader* pReader) : m_pReader(pReader) {}

HRESULT CReaderStream::Length(LONGLONG* pTotal) {
  if (m_pReader == nullptr) return E_POINTER;
  // What is available now is of no use to the parser: it asks for the total.
  LONGLONG llAvailable = 0;
  return m_pReader->Length(pTotal, &llAvailable);
}

HRESULT CReaderStream::Seek(LONGLONG llPosition) {
  m_llPosition = llPosition;
  return S_OK;
}

HRESULT CReaderStream::Read(BYTE* pBuffer, LONG cb) {
  if (m_pReader == nullptr) return E_POINTER;
  // A reader that took a negative count would move the position by 4 GB.
  if (cb < 0) return E_INVALIDARG;
  const HRESULT hr = m_pReader->SyncRead(m_llPosition, cb, pBuffer);
  if (hr == S_OK) m_llPosition += static_cast<DWORD>(cb);
  return hr;
}
