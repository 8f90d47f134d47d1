/*
 * Answers IAsyncReader calls with bytes from one file, either at once (SyncRead, SyncReadAligned)
 * or in two steps (Request, then WaitForNext). Request only checks and queues a sample; the file
 * is read inside WaitForNext, on the thread that calls it. Aligned and queued reads take their
 * byte range from the sample's times through RangeOf, and these and SyncRead end in ReadCounted,
 * which keeps the byte total. The alignment set here governs both the allocator agreed with the
 * peer and the ranges accepted later.
 */
#include "source/growing_file_reader.h"

#include <cstdint>
#include <limits>
#include <new>

#include "platform/base/aligned_read_units.h"
#include "platform/base/mem_allocator.h"

// The file is kept by pointer, so it must outlive the reader. Only the queue is given phr to
// report a failed construction.
CGrowingFileReader::CGrowingFileReader(LPUNKNOWN pOwner, const CGrowingFile* pFile, HRESULT* phr)
    : CUnknown(NAME("Growing file reader"), pOwner), m_pFile(pFile), m_queue(phr) {}

STDMETHODIMP CGrowingFileReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// RangeOf and RequestAllocator divide by the stored value, so a bad one has to be stopped here.
HRESULT CGrowingFileReader::SetAlignment(LONG cbAlign) {
  if (!IsValidAlignment(cbAlign)) return E_INVALIDARG;
  m_cbAlign.store(cbAlign);
  return S_OK;
}

// Each counter is loaded on its own, so reads running meanwhile can leave the values slightly out
// of step with each other.
QOR_FILE_SOURCE_COUNTERS CGrowingFileReader::Counters() const {
  QOR_FILE_SOURCE_COUNTERS c = {};
  c.cLengthQueries = m_cLengthQueries.load();
  c.cSyncReads = m_cSyncReads.load();
  c.cAlignedReads = m_cAlignedReads.load();
  c.cRequests = m_cRequests.load();
  c.cbRead = m_cbRead.load();
  return c;
}

void CGrowingFileReader::ResetCounters() {
  m_cLengthQueries.store(0);
  m_cSyncReads.store(0);
  m_cAlignedReads.store(0);
  m_cRequests.store(0);
  m_cbRead.store(0);
}

// Tries the peer's allocator first and falls back to one of our own if that refuses the properties
// or settles on an unsuitable alignment. Either way the caller receives a reference it must
// release.
STDMETHODIMP CGrowingFileReader::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                                  IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  // The caller's counts and sizes, with our alignment when it asks for less.
  const LONG align = Alignment();
  // Work on a copy, so the caller's properties stay as they were.
  ALLOCATOR_PROPERTIES request = *pProps;
  if (request.cbAlign < align) request.cbAlign = align;
  ALLOCATOR_PROPERTIES actual = {};
  if (pPreferred) {
    const HRESULT hr = pPreferred->SetProperties(&request, &actual);
    // An allocator may settle on other values than requested, so the result is what counts. With
    // an alignment of 512, an actual 4096 passes and 256 does not.
    if (SUCCEEDED(hr) && actual.cbAlign > 0 && actual.cbAlign % align == 0) {
      pPreferred->AddRef();
      *ppActual = pPreferred;
      return S_OK;
    }
  }
  IMemAllocator* pOwn = nullptr;
  HRESULT hr = CreateOwnAllocator(&pOwn);
  if (FAILED(hr)) return hr;
  hr = pOwn->SetProperties(&request, &actual);
  if (SUCCEEDED(hr) && (actual.cbAlign <= 0 || actual.cbAlign % align != 0)) hr = VFW_E_BADALIGN;
  if (FAILED(hr)) {
    pOwn->Release();
    return hr;
  }
  *ppActual = pOwn;
  return S_OK;
}

// Sample times carry byte offsets scaled by kAlignedReadUnitsPerByte: a start of 512 times that
// factor and a stop of 1536 times it mean position 512, length 1024. The outputs are written only
// on success.
HRESULT CGrowingFileReader::RangeOf(IMediaSample* pSample, LONGLONG* pllPosition, LONG* plLength) const {
  REFERENCE_TIME tStart = 0, tStop = 0;
  // Comparing with S_OK also turns away the success code for a sample that has a start but no stop
  // time, which would give no length.
  if (pSample->GetTime(&tStart, &tStop) != S_OK) return VFW_E_SAMPLE_TIME_NOT_SET;
  const LONGLONG llStart = tStart / kAlignedReadUnitsPerByte;
  const LONGLONG llStop = tStop / kAlignedReadUnitsPerByte;
  if (llStart < 0 || llStop < llStart) return E_INVALIDARG;
  // Checked in 64 bits before the cast, which could otherwise cut a huge range down to a plausible
  // length.
  if (llStop - llStart > std::numeric_limits<LONG>::max()) return VFW_E_BUFFER_OVERFLOW;
  const LONG cb = static_cast<LONG>(llStop - llStart);
  if (cb > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  BYTE* pBuffer = nullptr;
  const HRESULT hr = pSample->GetPointer(&pBuffer);
  if (FAILED(hr)) return hr;
  const LONG align = Alignment();
  // Position, length and buffer address must all be multiples: with 512, position 1024 and length
  // 1000 fail. An empty range passes the length test.
  if (llStart % align != 0 || cb % align != 0 || reinterpret_cast<uintptr_t>(pBuffer) % align != 0) {
    return VFW_E_BADALIGN;
  }
  *pllPosition = llStart;
  *plLength = cb;
  return S_OK;
}

// The bytes delivered are added whatever the result, so a short or failed read still counts what
// it reported.
HRESULT CGrowingFileReader::ReadCounted(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) {
  LONG cbRead = 0;
  const HRESULT hr = m_pFile->Read(llPosition, cb, pBuffer, &cbRead);
  m_cbRead.fetch_add(cbRead);
  if (pcbRead) *pcbRead = cbRead;
  return hr;
}

// The range is worked out afresh here even for queued samples, because times or alignment may have
// changed since Request checked them.
HRESULT CGrowingFileReader::ReadInto(IMediaSample* pSample) {
  LONGLONG llPosition = 0;
  LONG cb = 0;
  HRESULT hr = RangeOf(pSample, &llPosition, &cb);
  if (FAILED(hr)) return hr;
  BYTE* pBuffer = nullptr;
  hr = pSample->GetPointer(&pBuffer);
  if (FAILED(hr)) return hr;
  LONG cbRead = 0;
  hr = ReadCounted(llPosition, cb, pBuffer, &cbRead);
  // Set after a failed or short read as well, so the sample never claims more bytes than were
  // reported read.
  pSample->SetActualDataLength(cbRead);
  return hr;
}

STDMETHODIMP CGrowingFileReader::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  m_cAlignedReads.fetch_add(1);
  return ReadInto(pSample);
}

// Has no alignment rule, unlike the sample-based reads. The call is counted before its arguments
// are checked, and a null buffer is accepted for a length of zero.
STDMETHODIMP CGrowingFileReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  m_cSyncReads.fetch_add(1);
  if (pBuffer == nullptr && lLength > 0) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  return ReadCounted(llPosition, lLength, pBuffer, nullptr);
}

STDMETHODIMP CGrowingFileReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  m_cLengthQueries.fetch_add(1);
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  LONGLONG cb = 0;
  const HRESULT hr = m_pFile->Size(&cb);
  if (FAILED(hr)) return hr;
  // Everything written so far is both the total and available: there is no
  // better estimate of a file that is still being recorded.
  *pTotal = cb;
  *pAvailable = cb;
  return S_OK;
}

STDMETHODIMP CGrowingFileReader::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  // A request that could never be read is refused now, not at WaitForNext.
  LONGLONG llPosition = 0;
  LONG cb = 0;
  HRESULT hr = RangeOf(pSample, &llPosition, &cb);
  if (FAILED(hr)) return hr;
  hr = m_queue.Push(pSample, dwUser);
  // Counted only once queued; refused requests leave the counter alone.
  if (SUCCEEDED(hr)) m_cRequests.fetch_add(1);
  return hr;
}

STDMETHODIMP CGrowingFileReader::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr) return E_POINTER;
  CReadRequestQueue::Request next;
  HRESULT hr = m_queue.Next(dwTimeout, &next);
  // The read is skipped unless the queue returned exactly S_OK. If the read itself fails, the
  // sample and its dwUser still go back to the caller with the error, so it can tell which request
  // failed.
  if (hr == S_OK) hr = ReadInto(next.pSample);
  *ppSample = next.pSample;
  if (pdwUser) *pdwUser = next.dwUser;
  return hr;
}

// Flushing concerns queued requests only; the synchronous reads do not look at the queue.
STDMETHODIMP CGrowingFileReader::BeginFlush() {
  m_queue.BeginFlush();
  return S_OK;
}

STDMETHODIMP CGrowingFileReader::EndFlush() {
  m_queue.EndFlush();
  return S_OK;
}

HRESULT CGrowingFileReader::CreateOwnAllocator(IMemAllocator** ppAllocator) {
  *ppAllocator = nullptr;
  HRESULT hr = S_OK;
  CMemAllocator* pAllocator = new (std::nothrow) CMemAllocator(NAME("Growing file reader allocator"), nullptr, &hr);
  if (pAllocator == nullptr) return E_OUTOFMEMORY;
  // This temporary reference keeps the object alive through the query. After the release below,
  // the caller's interface reference remains on success, and on failure the allocator is freed.
  pAllocator->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = pAllocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
  pAllocator->NonDelegatingRelease();
  return hr;
}
