#include "tests/splitter/memory_async_reader_support.h"

#include <algorithm>
#include <cstring>

namespace qor_test {

namespace {

constexpr LONGLONG kUnitsPerByte = 10000000;  // sample times of aligned reads

}  // namespace

CMemoryAsyncReader::CMemoryAsyncReader(std::vector<BYTE> bytes)
    : m_bytes(std::move(bytes)), m_llLength(static_cast<LONGLONG>(m_bytes.size())) {}

std::vector<BYTE> CMemoryAsyncReader::Pattern(size_t cb) {
  std::vector<BYTE> bytes(cb);
  for (size_t i = 0; i < cb; ++i) bytes[i] = PatternByte(static_cast<LONGLONG>(i));
  return bytes;
}

void CMemoryAsyncReader::SetLength(LONGLONG llLength) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_llLength = llLength;
}

void CMemoryAsyncReader::Append(const std::vector<BYTE>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  m_llLength = static_cast<LONGLONG>(m_bytes.size());
}

LONGLONG CMemoryAsyncReader::VisibleLength() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_llLength;
}

STDMETHODIMP CMemoryAsyncReader::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IAsyncReader) {
    *ppv = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CMemoryAsyncReader::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                                  IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  if (pPreferred == nullptr) return VFW_E_NO_ALLOCATOR;
  ALLOCATOR_PROPERTIES request = *pProps;
  if (request.cbAlign < m_cbAlign.load()) request.cbAlign = m_cbAlign.load();
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pPreferred->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  pPreferred->AddRef();
  *ppActual = pPreferred;
  return S_OK;
}

HRESULT CMemoryAsyncReader::ReadLocked(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) {
  *pcbRead = 0;
  if (pBuffer == nullptr && cb > 0) return E_POINTER;
  if (llPosition < 0 || cb < 0) return E_INVALIDARG;
  const LONGLONG llEnd = std::min<LONGLONG>(m_llLength, static_cast<LONGLONG>(m_bytes.size()));
  const LONGLONG llAvailable = llPosition < llEnd ? llEnd - llPosition : 0;
  const LONG cbRead = static_cast<LONG>(std::min<LONGLONG>(cb, llAvailable));
  if (cbRead > 0) std::memcpy(pBuffer, m_bytes.data() + llPosition, static_cast<size_t>(cbRead));
  *pcbRead = cbRead;
  return cbRead == cb ? S_OK : S_FALSE;
}

HRESULT CMemoryAsyncReader::ReadSample(IMediaSample* pSample) {
  const HRESULT hrForced = m_hrRead.load();
  if (FAILED(hrForced)) return hrForced;
  REFERENCE_TIME tStart = 0, tStop = 0;
  if (pSample->GetTime(&tStart, &tStop) != S_OK) return VFW_E_SAMPLE_TIME_NOT_SET;
  const LONGLONG llStart = tStart / kUnitsPerByte;
  const LONGLONG llStop = tStop / kUnitsPerByte;
  if (llStart < 0 || llStop < llStart) return E_INVALIDARG;
  if (llStop - llStart > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  BYTE* pBuffer = nullptr;
  HRESULT hr = pSample->GetPointer(&pBuffer);
  if (FAILED(hr)) return hr;
  LONG cbRead = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    hr = ReadLocked(llStart, static_cast<LONG>(llStop - llStart), pBuffer, &cbRead);
  }
  pSample->SetActualDataLength(cbRead);
  return hr;
}

STDMETHODIMP CMemoryAsyncReader::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bFlushing) return VFW_E_WRONG_STATE;
  }
  m_cRequest.fetch_add(1);
  const HRESULT hr = ReadSample(pSample);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_done.push_back({pSample, dwUser, hr});
  return S_OK;
}

STDMETHODIMP CMemoryAsyncReader::WaitForNext(DWORD, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr) return E_POINTER;
  *ppSample = nullptr;
  if (pdwUser) *pdwUser = 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_done.empty()) return m_bFlushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
  const Done done = m_done.front();
  m_done.pop_front();
  *ppSample = done.pSample;
  if (pdwUser) *pdwUser = done.dwUser;
  return done.hr;
}

STDMETHODIMP CMemoryAsyncReader::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  m_cAlignedRead.fetch_add(1);
  return ReadSample(pSample);
}

STDMETHODIMP CMemoryAsyncReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  m_cSyncRead.fetch_add(1);
  m_llLastPosition.store(llPosition);
  m_cbLastRead.store(lLength);
  const HRESULT hrForced = m_hrRead.load();
  if (FAILED(hrForced)) return hrForced;
  LONG cbRead = 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadLocked(llPosition, lLength, pBuffer, &cbRead);
}

STDMETHODIMP CMemoryAsyncReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  m_cLength.fetch_add(1);
  const HRESULT hrForced = m_hrLength.load();
  if (FAILED(hrForced)) return hrForced;
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  *pTotal = m_llLength;
  *pAvailable = m_llLength;
  return hrForced;
}

STDMETHODIMP CMemoryAsyncReader::BeginFlush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CMemoryAsyncReader::EndFlush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bFlushing = false;
  return S_OK;
}

}  // namespace qor_test
