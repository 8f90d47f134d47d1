/*
 * Every read path copies through CopyLocked, so what Expected reports is by construction what
 * SyncRead and SyncReadAligned deliver for the same range and length. The script and the records
 * sit behind one mutex, which lets a test change them while another thread reads. Length and
 * BeginFlush count themselves under that mutex and then wake the two wait functions. References
 * are counted but never destroy the object, so it must outlive whoever still holds it.
 */
#include "scripted_reader_support.h"

#include <algorithm>
#include <cstring>

#include "platform/base/mem_allocator.h"
#include "platform/base/unknown.h"

namespace {

// Sample times carry byte offsets scaled by this factor: a read of bytes 512 to 1024 arrives as
// 5,120,000,000 to 10,240,000,000.
constexpr LONGLONG kUnitsPerByte = 10000000;
// How long a wait for a state may take before the test gives up.
constexpr std::chrono::seconds kStateDeadline{20};

}  // namespace

CScriptedReader::CScriptedReader() = default;

// Samples that WaitForNext never handed out still hold the queue's reference, which is dropped
// here.
CScriptedReader::~CScriptedReader() {
  for (IMediaSample* pSample : m_cancelled) pSample->Release();
  SafeRelease(m_pOwnAlloc);
}

// The cast keeps the low 8 bits: offset 0 gives 0, offset 65536 gives 128 ^ 1 = 129.
BYTE CScriptedReader::PatternByte(LONGLONG llOffset) {
  // Differs between neighbours and between offsets 64 KiB apart, so a read
  // from the wrong place shows.
  return static_cast<BYTE>((llOffset * 7) ^ (llOffset >> 9) ^ (llOffset >> 16));
}

void CScriptedReader::SetLength(LONGLONG llLength) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bUseData = false;
  m_llLength = llLength;
}

void CScriptedReader::SetData(std::vector<BYTE> data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bUseData = true;
  m_data = std::move(data);
  // Set under the same lock as the bytes, because CopyLocked checks ranges against m_llLength
  // alone before it reads m_data.
  m_llLength = static_cast<LONGLONG>(m_data.size());
}

void CScriptedReader::SetLengthResult(HRESULT hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrLength = hr;
}

void CScriptedReader::SetReadResult(HRESULT hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrRead = hr;
}

void CScriptedReader::SetBeginFlushResult(HRESULT hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hrBeginFlush = hr;
}

void CScriptedReader::QueueCancelled(IMediaSample* pSample) {
  pSample->AddRef();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled.push_back(pSample);
}

LONG CScriptedReader::CopyLocked(LONGLONG llStart, LONG cb, BYTE* pBuffer) const {
  if (llStart < 0 || cb <= 0 || llStart >= m_llLength) return 0;
  // The minimum is taken in 64 bits, since the rest of the input may not fit a LONG; the result is
  // at most cb, so the cast is exact. With length 1500, 1000 bytes from 1000 become 500.
  const LONG cbCopy = static_cast<LONG>(std::min<LONGLONG>(cb, m_llLength - llStart));
  if (m_bUseData) {
    std::memcpy(pBuffer, m_data.data() + llStart, static_cast<size_t>(cbCopy));
  } else {
    for (LONG i = 0; i < cbCopy; ++i) pBuffer[i] = PatternByte(llStart + i);
  }
  return cbCopy;
}

std::vector<BYTE> CScriptedReader::Expected(LONGLONG llStart, LONG cb) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<BYTE> bytes(static_cast<size_t>(std::max<LONG>(cb, 0)));
  // Cuts the vector to the count copied, so a range past the end comes back short or empty.
  bytes.resize(static_cast<size_t>(CopyLocked(llStart, cb, bytes.data())));
  return bytes;
}

std::vector<CScriptedReader::ReadRecord> CScriptedReader::Reads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}

std::vector<std::chrono::steady_clock::time_point> CScriptedReader::LengthTimes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lengthTimes;
}

ALLOCATOR_PROPERTIES CScriptedReader::LastRequest() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastRequest;
}

bool CScriptedReader::WaitForLengthCalls(int n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The count runs from construction, so a number already reached returns at once.
  return m_cvCalls.wait_for(lock, kStateDeadline, [&] { return m_cLengthCalls.load() >= n; });
}

bool CScriptedReader::WaitForBeginFlushCalls(int n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cvCalls.wait_for(lock, kStateDeadline, [&] { return m_cBeginFlush.load() >= n; });
}

STDMETHODIMP CScriptedReader::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || (riid == IID_IAsyncReader && m_bOffersReader.load())) {
    *ppv = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CScriptedReader::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CScriptedReader::Release() { return static_cast<ULONG>(--m_cRef); }

STDMETHODIMP CScriptedReader::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                               IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the alignment is raised, so LastRequest shows what the caller asked for.
    m_lastRequest = *pProps;
  }
  ALLOCATOR_PROPERTIES request = *pProps;
  // Raises the alignment but never lowers it: with 512 set, a request for 1 becomes 512 and one
  // for 4096 stays.
  request.cbAlign = std::max(request.cbAlign, m_lAlign.load());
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

  if (m_pOwnAlloc == nullptr) {
    HRESULT hr = S_OK;
    CMemAllocator* pOwn = new CMemAllocator(NAME("scripted reader allocator"), nullptr, &hr);
    // Taken before hr is tested, so that the failure path can let go of the object through
    // Release.
    pOwn->AddRef();
    if (FAILED(hr)) {
      pOwn->Release();
      return hr;
    }
    m_pOwnAlloc = pOwn;
  }
  HRESULT hr = m_pOwnAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // This reference is the caller's; the one from creation stays with m_pOwnAlloc for later calls.
  m_pOwnAlloc->AddRef();
  *ppActual = m_pOwnAlloc;
  return S_OK;
}

STDMETHODIMP CScriptedReader::Request(IMediaSample*, DWORD_PTR) { return E_NOTIMPL; }

// Never blocks, whatever the timeout. The result is the same with or without a sample, so a caller
// draining the queue must go by *ppSample being null.
STDMETHODIMP CScriptedReader::WaitForNext(DWORD, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr) return E_POINTER;
  *ppSample = nullptr;
  if (pdwUser) *pdwUser = 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_cancelled.empty()) return VFW_E_WRONG_STATE;
  *ppSample = m_cancelled.front();  // the queue's reference goes to the caller
  m_cancelled.erase(m_cancelled.begin());
  ++m_cCancelledReturned;
  return VFW_E_WRONG_STATE;
}

STDMETHODIMP CScriptedReader::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  REFERENCE_TIME tStart = 0, tStop = 0;
  if (FAILED(pSample->GetTime(&tStart, &tStop))) return VFW_E_SAMPLE_TIME_NOT_SET;
  const LONGLONG llStart = tStart / kUnitsPerByte;
  const LONGLONG llStop = tStop / kUnitsPerByte;
  BYTE* pBuffer = nullptr;
  if (FAILED(pSample->GetPointer(&pBuffer))) return E_POINTER;

  std::lock_guard<std::mutex> lock(m_mutex);
  // Recorded before the checks below, so refused and failed reads show up in Reads() too.
  m_reads.push_back({llStart, llStop, m_llLength});
  if (FAILED(m_hrRead)) return m_hrRead;
  if (llStart < 0 || llStop < llStart) return E_INVALIDARG;
  // Compared in 64 bits; passing it also means the difference fits the LONG cast below.
  if (llStop - llStart > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  const LONG cb = CopyLocked(llStart, static_cast<LONG>(llStop - llStart), pBuffer);
  // A read cut by the end still succeeds and only the data length tells: with 1000 bytes of input,
  // 512 to 1024 yields 488.
  pSample->SetActualDataLength(cb);
  return S_OK;
}

STDMETHODIMP CScriptedReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (pBuffer == nullptr && lLength > 0) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  // Unlike the aligned read, a cut shows in the result, though the bytes that exist are copied.
  // Zero bytes give S_OK even beyond the end.
  return CopyLocked(llPosition, lLength, pBuffer) == lLength ? S_OK : S_FALSE;
}

STDMETHODIMP CScriptedReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lengthTimes.push_back(std::chrono::steady_clock::now());
    // Counted under the lock the waiter's test runs under, so a wake-up cannot slip in between its
    // test and its sleep.
    ++m_cLengthCalls;
    hr = m_hrLength;
    if (SUCCEEDED(hr)) *pTotal = *pAvailable = m_llLength;
  }
  m_cvCalls.notify_all();
  return hr;
}

STDMETHODIMP CScriptedReader::BeginFlush() {
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted even when the scripted result is a failure, so waiters see the attempt.
    ++m_cBeginFlush;
    hr = m_hrBeginFlush;
  }
  m_cvCalls.notify_all();
  return hr;
}

STDMETHODIMP CScriptedReader::EndFlush() {
  ++m_cEndFlush;
  return S_OK;
}
