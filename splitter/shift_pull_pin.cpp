#include "splitter/shift_pull_pin.h"

#include <algorithm>
#include <cassert>

#include "platform/base/auto_lock.h"

namespace {

// Units of one byte in a position.
constexpr LONGLONG kUnitsPerByte = 10000000;
// Buffers asked for when the caller states nothing.
constexpr LONG kDefaultBuffers = 3;
constexpr LONG kDefaultBufferSize = 65536;
// Milliseconds between two length queries while too little data lies ahead.
constexpr DWORD kWaitMilliseconds = 100;
// The largest byte offset a position may name, with room left for rounding
// up to an alignment and adding a buffer (each below 2^31 bytes), so that no
// product or sum of the run overflows 64 bits whatever a reader reports.
constexpr LONGLONG kMaxBytes = INT64_MAX / kUnitsPerByte - 2 * 0x80000000LL;

LONGLONG ClampBytes(LONGLONG llBytes) { return std::clamp<LONGLONG>(llBytes, 0, kMaxBytes); }

LONGLONG ClampPosition(LONGLONG llPosition) {
  return std::clamp<LONGLONG>(llPosition, 0, kMaxBytes * kUnitsPerByte);
}

bool IsPowerOfTwo(LONG l) { return l > 0 && (l & (l - 1)) == 0; }

}  // namespace

CShiftPullPin::CShiftPullPin() = default;

CShiftPullPin::~CShiftPullPin() { Disconnect(); }

LONGLONG CShiftPullPin::AlignDown(LONGLONG x, LONG lAlign) {
  const LONGLONG llMask = static_cast<LONG>(~static_cast<DWORD>(lAlign - 1));
  return x & llMask;
}

LONGLONG CShiftPullPin::AlignUp(LONGLONG x, LONG lAlign) {
  const LONGLONG llMask = static_cast<LONG>(~static_cast<DWORD>(lAlign - 1));
  return (x + lAlign - 1) & llMask;
}

HRESULT CShiftPullPin::Connect(IUnknown* pUnk, IMemAllocator* pPreferred) {
  CAutoLock lock(&m_AccessLock);
  if (m_pReader) return VFW_E_ALREADY_CONNECTED;
  if (pUnk == nullptr) return E_POINTER;

  IAsyncReader* pReader = nullptr;
  HRESULT hr = pUnk->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader));
  if (FAILED(hr)) return hr;
  if (pReader == nullptr) return E_NOINTERFACE;
  m_pReader = pReader;

  hr = DecideAllocator(pPreferred, nullptr);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  // The owner's allocator keeps its buffers in the order the data arrives;
  // a reader's own allocator would break that, and no allocator at all
  // would fail only later, at the first run.
  if (m_pAlloc == nullptr || (pPreferred != nullptr && m_pAlloc != pPreferred)) {
    Disconnect();
    return VFW_E_NO_ALLOCATOR;
  }

  LONGLONG llTotal = 0, llAvailable = 0;
  hr = m_pReader->Length(&llTotal, &llAvailable);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  m_llStart.store(0);
  {
    CAutoLock status(&m_csStatus);
    m_status = Status{};
    m_status.llLength = ClampBytes(llTotal);
  }
  return S_OK;
}

HRESULT CShiftPullPin::DecideAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pRequest) {
  CAutoLock lock(&m_AccessLock);
  if (m_pReader == nullptr) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES request = {};
  if (pRequest == nullptr) {
    request.cBuffers = kDefaultBuffers;
    request.cbBuffer = kDefaultBufferSize;
    request.cbAlign = 0;
    request.cbPrefix = 0;
    pRequest = &request;
  }
  IMemAllocator* pActual = nullptr;
  HRESULT hr = m_pReader->RequestAllocator(pPreferred, pRequest, &pActual);
  if (SUCCEEDED(hr)) {
    SafeRelease(m_pAlloc);
    m_pAlloc = pActual;
  } else if (pActual) {
    pActual->Release();
  }
  return hr;
}

HRESULT CShiftPullPin::Disconnect() {
  CAutoLock lock(&m_AccessLock);
  // The worker uses the reader and the allocator: it must be gone before
  // they are let go, even when the reader refuses to flush.
  if (FAILED(StopThread())) EndWorker(FALSE);
  SafeRelease(m_pReader);
  SafeRelease(m_pAlloc);
  return S_OK;
}

HRESULT CShiftPullPin::Active() {
  CAutoLock lock(&m_AccessLock);
  return StartThread();
}

HRESULT CShiftPullPin::Inactive() {
  CAutoLock lock(&m_AccessLock);
  StopThread();
  return S_OK;
}

HRESULT CShiftPullPin::StartThread() {
  assert(CritCheckIn(&m_AccessLock));
  if (m_pAlloc == nullptr || m_pReader == nullptr) return E_UNEXPECTED;
  if (!ThreadExists()) {
    HRESULT hr = m_pAlloc->Commit();
    if (FAILED(hr)) return hr;
    if (!Create()) {
      // A committed allocator keeps itself alive; without a worker nothing
      // would ever decommit it.
      m_pAlloc->Decommit();
      return E_FAIL;
    }
    ++m_dwGeneration;
  }
  m_dwCommand.store(TM_Start);
  return static_cast<HRESULT>(CallWorker(TM_Start));
}

HRESULT CShiftPullPin::PauseThread() {
  assert(CritCheckIn(&m_AccessLock));
  if (!ThreadExists()) return E_UNEXPECTED;
  HRESULT hr = m_pReader->BeginFlush();
  if (FAILED(hr)) return hr;
  m_dwCommand.store(TM_Pause);
  hr = static_cast<HRESULT>(CallWorker(TM_Pause));
  m_pReader->EndFlush();
  return hr;
}

HRESULT CShiftPullPin::StopThread() {
  assert(CritCheckIn(&m_AccessLock));
  if (!ThreadExists()) return S_FALSE;
  HRESULT hr = m_pReader->BeginFlush();
  if (FAILED(hr)) return hr;
  EndWorker(TRUE);
  return S_OK;
}

void CShiftPullPin::EndWorker(BOOL bFlushing) {
  assert(CritCheckIn(&m_AccessLock));
  m_dwCommand.store(TM_Exit);
  CallWorker(TM_Exit);
  if (bFlushing) m_pReader->EndFlush();
  Close();
  if (m_pAlloc) m_pAlloc->Decommit();
}

HRESULT CShiftPullPin::Seek(LONGLONG llStart, LONGLONG /*llStop*/) {
  // The owner's flush takes the owner's locks, which the owner holds around
  // Connect, Active and Inactive; so the access lock is never held across
  // those calls. The seek lock, taken before any other, keeps two seeks from
  // interleaving.
  CAutoLock seekLock(&m_csSeekLock);
  assert(CritCheckOut(&m_AccessLock));

  BOOL bRestart = FALSE;
  DWORD dwPosted = TM_Exit;   // the command left in place by this seek's pause
  DWORD dwGeneration = 0;     // the worker that this seek paused
  if (m_dwCommand.load() == TM_Start) {
    BeginFlush();
    {
      CAutoLock lock(&m_AccessLock);
      // An Inactive since the command was read leaves nothing to pause.
      if (m_dwCommand.load() == TM_Start && ThreadExists()) {
        PauseThread();
        bRestart = TRUE;
        dwPosted = m_dwCommand.load();
        dwGeneration = m_dwGeneration;
      }
      // Stored here already, so that an Active racing with this seek runs
      // from the new start.
      m_llStart.store(llStart);
    }
    EndFlush();
  }

  CAutoLock lock(&m_AccessLock);
  m_llStart.store(llStart);
  // Run again only the worker this seek paused, and only if nobody has
  // stopped or restarted it in between.
  if (bRestart && ThreadExists() && m_dwGeneration == dwGeneration && m_dwCommand.load() == dwPosted) {
    return StartThread();
  }
  return S_OK;
}

DWORD CShiftPullPin::ThreadProc() {
  for (;;) {
    const DWORD dwCommand = GetRequest();
    switch (dwCommand) {
      case TM_Exit:
        Reply(S_OK);
        return 0;
      case TM_Pause:
        Reply(S_OK);
        break;
      case TM_Start:
        Reply(S_OK);
        Process();
        break;
      default:
        Reply(static_cast<DWORD>(E_UNEXPECTED));
        continue;
    }
    FlushReader();
  }
}

void CShiftPullPin::FlushReader() {
  m_pReader->BeginFlush();
  for (;;) {
    IMediaSample* pSample = nullptr;
    DWORD_PTR dwUser = 0;
    m_pReader->WaitForNext(0, &pSample, &dwUser);
    if (pSample == nullptr) break;
    pSample->Release();
  }
  m_pReader->EndFlush();
}

BOOL CShiftPullPin::LengthPosition(LONGLONG* pllPosition) {
  LONGLONG llTotal = 0, llAvailable = 0;
  if (FAILED(m_pReader->Length(&llTotal, &llAvailable))) return FALSE;
  const LONGLONG llBytes = ClampBytes(llTotal);
  *pllPosition = llBytes * kUnitsPerByte;
  CAutoLock status(&m_csStatus);
  m_status.llLength = llBytes;
  return TRUE;
}

CShiftPullPin::Status CShiftPullPin::GetStatus() const {
  CAutoLock status(&m_csStatus);
  return m_status;
}

void CShiftPullPin::NoteRun(BOOL bRunning, LONGLONG llPosition) {
  CAutoLock status(&m_csStatus);
  m_status.bRunning = bRunning;
  m_status.bWaiting = FALSE;
  m_status.llPosition = llPosition;
}

void CShiftPullPin::NoteWaiting(BOOL bWaiting) {
  CAutoLock status(&m_csStatus);
  if (bWaiting && !m_status.bWaiting) ++m_status.cWaits;
  m_status.bWaiting = bWaiting;
}

void CShiftPullPin::NoteHanded(LONGLONG llPosition, LONGLONG cbHanded) {
  CAutoLock status(&m_csStatus);
  m_status.llPosition = llPosition;
  m_status.llHanded += cbHanded;
}

void CShiftPullPin::Process() {
  Run();
  NoteRun(FALSE, GetStatus().llPosition);
}

void CShiftPullPin::Run() {
  // A start before the input, or beyond any position the run can compute
  // with, moves to the nearest one that is.
  const LONGLONG llStart = ClampPosition(m_llStart.load());

  LONGLONG llStop = 0;
  if (LengthPosition(&llStop)) llStop = std::max(llStop, llStart);
  if (llStop <= llStart) {
    EndOfStream();
    return;
  }
  BOOL bDiscontinuity = TRUE;

  ALLOCATOR_PROPERTIES props = {};
  m_pAlloc->GetProperties(&props);
  const LONG lAlign = props.cbAlign;
  const LONGLONG llBufferSize = props.cbBuffer;
  // A buffer of no bytes would never advance; an alignment that is not a
  // power of two has no mask. Neither comes from a sound allocator.
  if (llBufferSize <= 0) {
    OnError(VFW_E_SIZENOTSET);
    return;
  }
  if (!IsPowerOfTwo(lAlign)) {
    OnError(VFW_E_BADALIGN);
    return;
  }

  const LONGLONG llRunStart = AlignDown(llStart / kUnitsPerByte, lAlign) * kUnitsPerByte;
  LONGLONG llCurrent = llRunStart;
  NoteRun(TRUE, llRunStart / kUnitsPerByte);

  for (;;) {
    LONGLONG llEnd = 0;
    if (LengthPosition(&llEnd)) llEnd = std::max(llEnd, llRunStart);
    const LONGLONG llLimit = AlignUp(llEnd / kUnitsPerByte, lAlign) * kUnitsPerByte;

    if (CheckRequest(nullptr)) return;

    if (llCurrent + llBufferSize * kUnitsPerByte > llLimit) {
      // The 100-ms wait between length polls, cut short by a posted command
      // (a seek or stop at the live edge need not wait out the step).
      NoteWaiting(TRUE);
      WaitForSingleObject(GetRequestHandle(), kWaitMilliseconds);
      continue;
    }
    NoteWaiting(FALSE);

    IMediaSample* pSample = nullptr;
    HRESULT hr = m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr) || pSample == nullptr) {
      OnError(FAILED(hr) ? hr : E_POINTER);
      return;
    }
    if (pSample->GetSize() <= 0) {
      pSample->Release();
      OnError(VFW_E_SIZENOTSET);
      return;
    }

    LONGLONG llSampleEnd = std::min(llCurrent + static_cast<LONGLONG>(pSample->GetSize()) * kUnitsPerByte, llLimit);
    LONGLONG llSampleStart = llCurrent;
    pSample->SetTime(&llSampleStart, &llSampleEnd);
    llCurrent = llSampleEnd;

    if (bDiscontinuity) {
      pSample->SetDiscontinuity(TRUE);
      bDiscontinuity = FALSE;
    }

    hr = m_pReader->SyncReadAligned(pSample);
    if (FAILED(hr)) {
      pSample->Release();
      OnError(hr);
      return;
    }

    const LONG cbRead = pSample->GetActualDataLength();
    hr = DeliverSample(pSample, llRunStart, llEnd);
    NoteHanded(std::min(llSampleEnd, llEnd) / kUnitsPerByte, cbRead);
    if (hr != S_OK) {
      if (FAILED(hr)) OnError(hr);
      return;
    }

    LONGLONG llRestart = 0;
    if (GetRestartPosition(&llRestart) == S_OK) {
      llCurrent = AlignDown(ClampPosition(llRestart) / kUnitsPerByte, lAlign) * kUnitsPerByte;
      bDiscontinuity = TRUE;
      NoteHanded(llCurrent / kUnitsPerByte, 0);
    }
  }
}

HRESULT CShiftPullPin::DeliverSample(IMediaSample* pSample, LONGLONG llRunStart, LONGLONG llEnd) {
  REFERENCE_TIME t1 = 0, t2 = 0;
  pSample->GetTime(&t1, &t2);
  if (t2 > llEnd) t2 = llEnd;
  t1 -= llRunStart;
  t2 -= llRunStart;
  pSample->SetTime(&t1, &t2);
  const HRESULT hr = Receive(pSample);
  pSample->Release();
  return hr;
}
