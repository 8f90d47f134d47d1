/*
 * Serves reads from memory, taking the length, the content and any forced result under one mutex
 * so that each read sees a consistent set. Aligned reads and requests share ReadSampleLocked,
 * SyncRead makes its own checks, and both end in CopyLocked, which cuts at the visible end. A
 * request is read at once and queued with its result, which WaitForNext later hands out with the
 * sample. Length and BeginFlush count themselves under the mutex and then wake the two waiting
 * functions.
 */
#include "tests/splitter/memory_async_reader_support.h"

#include <cstdint>

#include <algorithm>
#include <cstring>

#include "platform/base/mem_allocator.h"
#include "platform/base/unknown.h"

namespace qor_test {

namespace {

// Dividing by this turns a sample time into a byte offset: times 5120000000 to 10240000000 mean
// bytes 512 to 1024.
constexpr LONGLONG kUnitsPerByte = 10000000;  // sample times of aligned reads
// How long a wait for a state may take before the test gives up.
constexpr std::chrono::seconds kStateDeadline{20};

}  // namespace

CMemoryAsyncReader::CMemoryAsyncReader(LONGLONG llLength) : m_llLength(llLength) {}

// Samples nobody collected still carry the reference WaitForNext would have passed on, so it is
// dropped here. No lock is taken: other threads must be done with the object.
CMemoryAsyncReader::~CMemoryAsyncReader() {
  for (const Done& done : m_done) done.pSample->Release();
  SafeRelease(m_pOwnAlloc);
}

void CMemoryAsyncReader::SetLength(LONGLONG llLength) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_llLength = llLength;
}

void CMemoryAsyncReader::SetData(std::vector<BYTE> data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bUseData = true;
  m_data = std::move(data);
  m_llLength = static_cast<LONGLONG>(m_data.size());
}

void CMemoryAsyncReader::SetLengthResult(HRESULT hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrLength = hr;
}

void CMemoryAsyncReader::SetReadResult(HRESULT hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrRead = hr;
}

void CMemoryAsyncReader::SetBeginFlushResult(HRESULT hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrBeginFlush = hr;
}

// The extra reference is the one WaitForNext gives away; the caller keeps its own.
void CMemoryAsyncReader::QueueCancelled(IMediaSample* pSample) {
  pSample->AddRef();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_done.push_back({pSample, 0, VFW_E_WRONG_STATE});
}

LONG CMemoryAsyncReader::CopyLocked(LONGLONG llPosition, LONG cb, BYTE* pBuffer) const {
  LONGLONG llEnd = m_llLength;
  // SetLength may place the visible end beyond the vector, and the smaller of the two keeps the
  // copy inside it. With 100 bytes of data and a length of 150, a read of 20 at 90 copies 10.
  if (m_bUseData) llEnd = std::min<LONGLONG>(llEnd, static_cast<LONGLONG>(m_data.size()));
  if (llPosition < 0 || cb <= 0 || llPosition >= llEnd) return 0;
  const LONG cbCopy = static_cast<LONG>(std::min<LONGLONG>(cb, llEnd - llPosition));
  if (m_bUseData) {
    std::memcpy(pBuffer, m_data.data() + llPosition, static_cast<size_t>(cbCopy));
  } else {
    for (LONG i = 0; i < cbCopy; ++i) pBuffer[i] = PatternByte(llPosition + i);
  }
  return cbCopy;
}

std::vector<BYTE> CMemoryAsyncReader::Expected(LONGLONG llStart, LONG cb) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A negative count gives an empty result; otherwise the buffer is sized for the whole range and
  // then shrunk to what was copied.
  std::vector<BYTE> bytes(static_cast<size_t>(std::max<LONG>(cb, 0)));
  bytes.resize(static_cast<size_t>(CopyLocked(llStart, cb, bytes.data())));
  return bytes;
}

std::vector<CMemoryAsyncReader::ReadRecord> CMemoryAsyncReader::UnalignedReads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unaligned;
}

std::vector<CMemoryAsyncReader::ReadRecord> CMemoryAsyncReader::Reads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

std::vector<std::chrono::steady_clock::time_point> CMemoryAsyncReader::LengthTimes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lengthTimes;
}

ALLOCATOR_PROPERTIES CMemoryAsyncReader::LastRequest() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastRequest;
}

bool CMemoryAsyncReader::WaitForLengthCalls(int n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The count is raised under this same mutex, so a call cannot slip in between the check and the
  // sleep. A count already reached returns at once.
  return m_cvCalls.wait_for(lock, kStateDeadline, [&] { return m_cLength.load() >= n; });
}

bool CMemoryAsyncReader::WaitForBeginFlushCalls(int n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cvCalls.wait_for(lock, kStateDeadline, [&] { return m_cBeginFlush.load() >= n; });
}

STDMETHODIMP CMemoryAsyncReader::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || (riid == IID_IAsyncReader && m_bOffersReader.load())) {
    *ppv = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP CMemoryAsyncReader::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                                  IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastRequest = *pProps;
  }
  // The alignment is raised in a copy, leaving the caller's structure and LastRequest with what
  // was asked. It only goes up: with 512 imposed, 1 becomes 512 and 4096 stays.
  ALLOCATOR_PROPERTIES request = *pProps;
  request.cbAlign = std::max(request.cbAlign, m_cbAlign.load());
  ALLOCATOR_PROPERTIES actual = {};

  switch (m_mode.load()) {
    case AllocatorMode::kFail:
      return m_hrAllocator.load();
    case AllocatorMode::kAdopt:
      if (pPreferred) {
        HRESULT hr = pPreferred->SetProperties(&request, &actual);
        if (FAILED(hr)) return hr;
        pPreferred->AddRef();
        *ppActual = pPreferred;
        return S_OK;
      }
      break;  // nothing proposed: our own, as when declining
    case AllocatorMode::kDecline:
      break;
  }

  // Made on first need and kept for later calls, which only set its properties again.
  if (m_pOwnAlloc == nullptr) {
    HRESULT hr = S_OK;
    CMemAllocator* pOwn = new CMemAllocator(NAME("memory reader allocator"), nullptr, &hr);
    pOwn->AddRef();
    // The reference is taken before this check so that Release can dispose of an allocator whose
    // construction failed.
    if (FAILED(hr)) {
      pOwn->Release();
      return hr;
    }
    m_pOwnAlloc = pOwn;
  }
  HRESULT hr = m_pOwnAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // This reference is the caller's; the reader keeps its own until it is destroyed.
  m_pOwnAlloc->AddRef();
  *ppActual = m_pOwnAlloc;
  return S_OK;
}

HRESULT CMemoryAsyncReader::ReadSampleLocked(IMediaSample* pSample, bool bRecord) {
  REFERENCE_TIME tStart = 0, tStop = 0;
  if (FAILED(pSample->GetTime(&tStart, &tStop))) return VFW_E_SAMPLE_TIME_NOT_SET;
  const LONGLONG llStart = tStart / kUnitsPerByte;
  const LONGLONG llStop = tStop / kUnitsPerByte;
  BYTE* pBuffer = nullptr;
  if (FAILED(pSample->GetPointer(&pBuffer))) return E_POINTER;
  // Recorded before the forced failure and the range checks, so refused reads show up in Reads as
  // well.
  if (bRecord) m_reads.push_back({llStart, llStop, m_llLength});
  if (FAILED(m_hrRead)) return m_hrRead;
  if (llStart < 0 || llStop < llStart) return E_INVALIDARG;
  // Fitting the sample's size, a LONG, also makes the narrowing below lossless.
  if (llStop - llStart > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  const LONG cb = static_cast<LONG>(llStop - llStart);
  const LONG cbAlign = m_cbAlign.load();
  // The test is on the range asked for, not on what exists, so an unaligned end stays readable:
  // with alignment 512 and length 1000, bytes 512 to 1024 pass, 488 are copied and the answer is
  // S_FALSE.
  if (llStart % cbAlign != 0 || cb % cbAlign != 0 || reinterpret_cast<uintptr_t>(pBuffer) % cbAlign != 0) {
    return VFW_E_BADALIGN;
  }
  const LONG cbRead = CopyLocked(llStart, cb, pBuffer);
  pSample->SetActualDataLength(cbRead);
  return cbRead == cb ? S_OK : S_FALSE;
}

// A failed read is not reported here: the answer is S_OK and the failure comes out of WaitForNext.
// When refused during a flush, the sample is not queued and its reference stays with the caller.
STDMETHODIMP CMemoryAsyncReader::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bFlushing) return VFW_E_WRONG_STATE;
  // The caller's reference travels with the request, as with the file source.
  m_done.push_back({pSample, dwUser, ReadSampleLocked(pSample, false)});
  return S_OK;
}

STDMETHODIMP CMemoryAsyncReader::WaitForNext(DWORD, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr) return E_POINTER;
  *ppSample = nullptr;
  if (pdwUser) *pdwUser = 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Queued samples are still handed out during a flush; the flush only changes the answer once the
  // queue is empty.
  if (m_done.empty()) return m_bFlushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
  const Done done = m_done.front();
  m_done.pop_front();
  ++m_cReturned;
  *ppSample = done.pSample;  // the queue's reference goes to the caller
  if (pdwUser) *pdwUser = done.dwUser;
  // This may be a failure although a sample was handed over, so the caller has to release the
  // sample either way.
  return done.hr;
}

STDMETHODIMP CMemoryAsyncReader::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadSampleLocked(pSample, true);
}

STDMETHODIMP CMemoryAsyncReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  m_cSyncRead.fetch_add(1);
  m_llLastPosition.store(llPosition);
  m_cbLastRead.store(lLength);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_unaligned.push_back({llPosition, llPosition + lLength, m_llLength});
  if (FAILED(m_hrRead)) return m_hrRead;
  if (pBuffer == nullptr && lLength > 0) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  // A read of zero bytes copies nothing and matches its length, so it answers S_OK even past the
  // end.
  return CopyLocked(llPosition, lLength, pBuffer) == lLength ? S_OK : S_FALSE;
}

STDMETHODIMP CMemoryAsyncReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Time and count change under one lock, and before the result is chosen, so failing queries
    // are included in both.
    m_lengthTimes.push_back(std::chrono::steady_clock::now());
    ++m_cLength;
    hr = m_hrLength;
    if (SUCCEEDED(hr)) {
      if (pTotal == nullptr || pAvailable == nullptr) {
        hr = E_POINTER;
      } else {
        *pTotal = *pAvailable = m_llLength;
      }
    }
  }
  // Notified after the lock is released, so a woken waiter can take the mutex straight away.
  m_cvCalls.notify_all();
  return hr;
}

STDMETHODIMP CMemoryAsyncReader::BeginFlush() {
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_cBeginFlush;
    hr = m_hrBeginFlush;
    if (SUCCEEDED(hr)) m_bFlushing = true;
  }
  m_cvCalls.notify_all();
  return hr;
}

// The queue is left as it is, so samples queued before the flush can still be collected
// afterwards.
STDMETHODIMP CMemoryAsyncReader::EndFlush() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFlushing = false;
  }
  ++m_cEndFlush;
  return S_OK;
}

}  // namespace qor_test
