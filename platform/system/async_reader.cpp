/*
 * Serves byte ranges of a file, possibly one still growing, through IAsyncReader. Synchronous
 * reads run on the caller's thread; a queued request goes through m_queued to one worker thread,
 * which reads it and moves it to m_done, where WaitForNext collects it. m_mutex guards both lists,
 * the flush and exit flags and the in-progress count, but is released during the file read. A
 * flush moves unstarted requests straight to m_done, and new ones are refused until EndFlush.
 */
#include "platform/system/async_reader.h"

#include <chrono>
#include <limits>
#include <system_error>
#include <new>

#include "platform/base/mem_allocator.h"
#include "platform/system/system_objects.h"

namespace {

constexpr LONGLONG kUnitsPerByte = 10000000;  // aligned reads: times are bytes * 10^7

// Zero needs its own test because 0 & (0 - 1) is also 0. For 8, 8 & 7 is 0; for 12, 12 & 11 is 8,
// so 12 is refused.
bool IsPowerOfTwo(LONG x) { return x > 0 && (x & (x - 1)) == 0; }

}  // namespace

CAsyncReader::CAsyncReader(LPUNKNOWN pOwner, const CGrowingFile* pFile)
    : CUnknown(NAME("Async reader"), pOwner), m_pFile(pFile) {}

// The worker uses this object and its file, so it is joined before the members are destroyed.
CAsyncReader::~CAsyncReader() { Shutdown(); }

STDMETHODIMP CAsyncReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  if (riid == IID_IQorFileSourceInfo) return GetInterface(static_cast<IQorFileSourceInfo*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAsyncReader::CreateStandalone(LPCOLESTR pszFileName, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  std::unique_ptr<CGrowingFile> pFile(new (std::nothrow) CGrowingFile());
  if (!pFile) return E_OUTOFMEMORY;
  HRESULT hr = pFile->Open(pszFileName);
  if (FAILED(hr)) return hr;
  CAsyncReader* pReader = new (std::nothrow) CAsyncReader(nullptr, pFile.get());
  if (pReader == nullptr) return E_OUTOFMEMORY;
  pReader->m_pOwnedFile = std::move(pFile);
  // A temporary reference holds the object during the query: on success the caller's reference
  // outlives the release, on failure the release destroys the reader together with its file.
  pReader->NonDelegatingAddRef();
  hr = pReader->NonDelegatingQueryInterface(riid, ppv);
  pReader->NonDelegatingRelease();
  return hr;
}

STDMETHODIMP CAsyncReader::SetAlignment(LONG cbAlign) {
  if (!IsPowerOfTwo(cbAlign)) return E_INVALIDARG;
  m_cbAlign.store(cbAlign);
  return S_OK;
}

STDMETHODIMP CAsyncReader::GetCounters(QOR_FILE_SOURCE_COUNTERS* pCounters) {
  if (pCounters == nullptr) return E_POINTER;
  pCounters->cLengthQueries = m_cLengthQueries.load();
  pCounters->cSyncReads = m_cSyncReads.load();
  pCounters->cAlignedReads = m_cAlignedReads.load();
  pCounters->cRequests = m_cRequests.load();
  pCounters->cbRead = m_cbRead.load();
  return S_OK;
}

STDMETHODIMP CAsyncReader::ResetCounters() {
  m_cLengthQueries.store(0);
  m_cSyncReads.store(0);
  m_cAlignedReads.store(0);
  m_cRequests.store(0);
  m_cbRead.store(0);
  return S_OK;
}

void CAsyncReader::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bExit = true;
  }
  // The lock is dropped before the join because the worker needs it to see m_bExit. A read in
  // progress finishes first; requests not yet started stay in m_queued.
  m_cvWork.notify_all();
  if (m_worker.joinable()) m_worker.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bExit = false;  // a later request may start a new worker
}

STDMETHODIMP CAsyncReader::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                            IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  // The caller's counts and sizes, with our alignment when it asks for less.
  ALLOCATOR_PROPERTIES request = *pProps;
  if (request.cbAlign < Alignment()) request.cbAlign = Alignment();
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = VFW_E_NO_ALLOCATOR;
  if (pPreferred) {
    hr = pPreferred->SetProperties(&request, &actual);
    // An allocator may settle on other values than those asked for, so its result is checked. With
    // an alignment of 512 here, 1024 passes, while 256 (256 % 512 is 256) leads to our own
    // allocator.
    if (SUCCEEDED(hr) && actual.cbAlign % Alignment() == 0) {
      pPreferred->AddRef();
      *ppActual = pPreferred;
      return S_OK;
    }
  }
  IMemAllocator* pOwn = nullptr;
  HRESULT hrCreate = CreateOwnAllocator(&pOwn);
  if (FAILED(hrCreate)) return hrCreate;
  hr = pOwn->SetProperties(&request, &actual);
  if (FAILED(hr)) {
    pOwn->Release();
    return hr;
  }
  *ppActual = pOwn;
  return S_OK;
}

// Turns the sample's times into a byte range that fits its buffer. Times 327,680,000,000 and
// 409,600,000,000 give bytes 32768 to 40960, so the length is 8192; both are multiples of an
// alignment of 4096. The outputs are written only on success.
HRESULT CAsyncReader::RangeOf(IMediaSample* pSample, LONGLONG* pllPosition, LONG* plLength) const {
  REFERENCE_TIME tStart = 0, tStop = 0;
  // Other success codes are refused too, since a sample with only a start time gives no length.
  if (pSample->GetTime(&tStart, &tStop) != S_OK) return VFW_E_SAMPLE_TIME_NOT_SET;
  LONGLONG llStart = tStart / kUnitsPerByte;
  LONGLONG llStop = tStop / kUnitsPerByte;
  if (llStart < 0 || llStop < llStart) return E_INVALIDARG;
  if (llStop - llStart > std::numeric_limits<LONG>::max()) return VFW_E_BUFFER_OVERFLOW;
  LONG cb = static_cast<LONG>(llStop - llStart);
  if (cb > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  const LONG align = Alignment();
  BYTE* pBuffer = nullptr;
  HRESULT hr = pSample->GetPointer(&pBuffer);
  if (FAILED(hr)) return hr;
  if (llStart % align != 0 || cb % align != 0 || reinterpret_cast<uintptr_t>(pBuffer) % align != 0) {
    return VFW_E_BADALIGN;
  }
  *pllPosition = llStart;
  *plLength = cb;
  return S_OK;
}

HRESULT CAsyncReader::ReadCounted(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) {
  if (m_pFile == nullptr) return E_UNEXPECTED;
  LONG cbRead = 0;
  HRESULT hr = m_pFile->Read(llPosition, cb, pBuffer, &cbRead);
  m_cbRead.fetch_add(cbRead);
  if (pcbRead) *pcbRead = cbRead;
  return hr;
}

HRESULT CAsyncReader::ReadInto(IMediaSample* pSample) {
  LONGLONG llPosition = 0;
  LONG cb = 0;
  HRESULT hr = RangeOf(pSample, &llPosition, &cb);
  if (FAILED(hr)) return hr;
  BYTE* pBuffer = nullptr;
  hr = pSample->GetPointer(&pBuffer);
  if (FAILED(hr)) return hr;
  LONG cbRead = 0;
  hr = ReadCounted(llPosition, cb, pBuffer, &cbRead);
  // Set on failure too, so that the sample does not keep a length from earlier use; after a short
  // read it is less than the range.
  pSample->SetActualDataLength(cbRead);
  return hr;
}

STDMETHODIMP CAsyncReader::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  m_cAlignedReads.fetch_add(1);
  return ReadInto(pSample);
}

STDMETHODIMP CAsyncReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  m_cSyncReads.fetch_add(1);
  if (pBuffer == nullptr && lLength > 0) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  return ReadCounted(llPosition, lLength, pBuffer, nullptr);
}

STDMETHODIMP CAsyncReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  m_cLengthQueries.fetch_add(1);
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  if (m_pFile == nullptr) return E_UNEXPECTED;
  LONGLONG cb = 0;
  HRESULT hr = m_pFile->Size(&cb);
  if (FAILED(hr)) return hr;
  // Everything written so far is both the total and available: there is no
  // better estimate of a file that is still being recorded.
  *pTotal = cb;
  *pAvailable = cb;
  return S_OK;
}

// Checking the range here makes a bad request fail at once; ReadInto works it out again on the
// worker. The queue stores the bare pointer without taking a reference, so the sample must stay
// alive, its times unchanged, until WaitForNext returns it.
STDMETHODIMP CAsyncReader::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  LONGLONG llPosition = 0;
  LONG cb = 0;
  HRESULT hr = RangeOf(pSample, &llPosition, &cb);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bFlushing) return VFW_E_WRONG_STATE;
    // Tested and started under the lock, so two first requests cannot start two workers. After
    // Shutdown has joined the old thread, a new one starts here.
    if (!m_worker.joinable()) {
      try {
        m_worker = std::thread([this] { WorkerLoop(); });
      } catch (const std::system_error&) {
        return E_FAIL;
      }
    }
    m_queued.push_back({pSample, dwUser, S_OK});
    m_cRequests.fetch_add(1);
  }
  m_cvWork.notify_one();
  return S_OK;
}

void CAsyncReader::WorkerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cvWork.wait(lock, [this] { return m_bExit || (!m_queued.empty() && !m_bFlushing); });
    if (m_bExit) return;
    PendingRequest request = m_queued.front();
    m_queued.pop_front();
    // From here until m_done receives it, the request is in neither list; the count tells
    // WaitForNext during a flush that a sample is still to come.
    ++m_cInProgress;
    lock.unlock();
    request.hr = ReadInto(request.pSample);
    lock.lock();
    --m_cInProgress;
    m_done.push_back(request);
    m_cvDone.notify_all();
  }
}

// Hands out finished requests in the order they entered m_done, even during a flush. The result is
// that of the read itself, so a failure code can come with a sample: look at *ppSample to know
// whether one came back.
STDMETHODIMP CAsyncReader::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr) return E_POINTER;
  *ppSample = nullptr;
  if (pdwUser) *pdwUser = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeout);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!m_done.empty()) {
      PendingRequest request = m_done.front();
      m_done.pop_front();
      *ppSample = request.pSample;
      if (pdwUser) *pdwUser = request.dwUser;
      return request.hr;
    }
    if (m_bFlushing) {
      // A read the worker has started is bounded; wait for it so that the
      // caller collecting cancelled requests gets every sample back.
      if (m_cInProgress == 0) return VFW_E_WRONG_STATE;
      m_cvDone.wait(lock);
      continue;
    }
    if (dwTimeout == 0) return VFW_E_TIMEOUT;
    if (dwTimeout == INFINITE) {
      m_cvDone.wait(lock);
    } else if (m_cvDone.wait_until(lock, deadline) == std::cv_status::timeout && m_done.empty() && !m_bFlushing) {
      // Reached only if nothing finished and no flush began by the time the lock was retaken;
      // otherwise the loop goes round and handles that instead.
      return VFW_E_TIMEOUT;
    }
  }
}

STDMETHODIMP CAsyncReader::BeginFlush() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFlushing = true;
    // Requests not yet started are cancelled: they come back from
    // WaitForNext with VFW_E_WRONG_STATE, after those already done.
    for (PendingRequest& request : m_queued) {
      request.hr = VFW_E_WRONG_STATE;
      m_done.push_back(request);
    }
    m_queued.clear();
  }
  m_cvDone.notify_all();
  return S_OK;
}

STDMETHODIMP CAsyncReader::EndFlush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The worker needs no wake-up: BeginFlush emptied m_queued and Request has added nothing since.
  m_bFlushing = false;
  return S_OK;
}

HRESULT CAsyncReader::CreateOwnAllocator(IMemAllocator** ppAllocator) {
  *ppAllocator = nullptr;
  HRESULT hr = S_OK;
  CMemAllocator* pAllocator = new (std::nothrow) CMemAllocator(NAME("File reader allocator"), nullptr, &hr);
  if (pAllocator == nullptr) return E_OUTOFMEMORY;
  pAllocator->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = pAllocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
  pAllocator->NonDelegatingRelease();
  return hr;
}

// The reader made here owns its file, which is kept until the last reference to the reader is
// released.
STDAPI QorCreateFileReader(LPCOLESTR pszFileName, REFIID riid, void** ppv) {
  return CAsyncReader::CreateStandalone(pszFileName, riid, ppv);
}
