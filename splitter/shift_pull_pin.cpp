#include "splitter/shift_pull_pin.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>

#include "platform/base/auto_lock.h"

namespace {

constexpr LONGLONG kUnitsPerByte = CShiftPullPin::kUnitsPerByte;
// Buffers asked for when the caller states nothing.
constexpr LONG kDefaultBuffers = 3;
constexpr LONG kDefaultBufferSize = 65536;
DWORD NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
constexpr LONGLONG kMaxBytes = CShiftPullPin::kMaxBytes;

LONGLONG ClampPosition(LONGLONG llPosition) {
  return std::clamp<LONGLONG>(llPosition, 0, kMaxBytes * kUnitsPerByte);
}

}  // namespace

LONGLONG CShiftPullPin::ClampBytes(LONGLONG llBytes) { return std::clamp<LONGLONG>(llBytes, 0, kMaxBytes); }

CShiftPullPin::CShiftPullPin() = default;

CComRef<IAsyncReader> CShiftPullPin::ReaderReference() const {
  CAutoLock readerLock(&m_csReader);
  return m_reader;
}

CShiftPullPin::~CShiftPullPin() { Disconnect(); }

HRESULT CShiftPullPin::Connect(IUnknown* pUnk, IMemAllocator* pPreferred) {
  CAutoLock lock(&m_AccessLock);
  if (m_reader) return VFW_E_ALREADY_CONNECTED;
  if (pUnk == nullptr) return E_POINTER;

  CComRef<IAsyncReader> reader;
  HRESULT hr = pUnk->QueryInterface(IID_IAsyncReader, reader.ReceiveVoid());
  if (FAILED(hr)) return hr;
  if (!reader) return E_NOINTERFACE;
  {
    CAutoLock readerLock(&m_csReader);
    m_reader = std::move(reader);
  }

  hr = DecideAllocator(pPreferred, nullptr);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  // The owner's allocator keeps its buffers in the order the data arrives;
  // a reader's own allocator would break that, and no allocator at all
  // would fail only later, at the first run.
  if (!m_alloc || (pPreferred != nullptr && m_alloc.Get() != pPreferred)) {
    Disconnect();
    return VFW_E_NO_ALLOCATOR;
  }

  LONGLONG llTotal = 0, llAvailable = 0;
  hr = m_reader->Length(&llTotal, &llAvailable);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  m_llStart.store(0);
  m_bInputFinished.store(false, std::memory_order_release);
  {
    CAutoLock status(&m_csStatus);
    m_status = Status{};
    m_status.llLength = CShiftPullPin::ClampBytes(llTotal);
  }
  return S_OK;
}

HRESULT CShiftPullPin::DecideAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pRequest) {
  CAutoLock lock(&m_AccessLock);
  if (!m_reader) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES request = {};
  if (pRequest == nullptr) {
    request.cBuffers = kDefaultBuffers;
    request.cbBuffer = kDefaultBufferSize;
    request.cbAlign = 0;
    request.cbPrefix = 0;
    pRequest = &request;
  }
  CComRef<IMemAllocator> actual;
  HRESULT hr = m_reader->RequestAllocator(pPreferred, pRequest, actual.Receive());
  if (SUCCEEDED(hr)) m_alloc = std::move(actual);
  return hr;
}

HRESULT CShiftPullPin::Disconnect() {
  CAutoLock lock(&m_AccessLock);
  // The worker uses the reader and the allocator: it must be gone before
  // they are let go, even when the reader refuses to flush.
  if (FAILED(StopThread())) EndWorker(FALSE);
  {
    CAutoLock readerLock(&m_csReader);
    m_reader.Reset();
  }
  m_alloc.Reset();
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
  if (!m_alloc || !m_reader) return E_UNEXPECTED;
  if (!ThreadExists()) {
    HRESULT hr = m_alloc->Commit();
    if (FAILED(hr)) return hr;
    if (!Create()) {
      // A committed allocator keeps itself alive; without a worker nothing
      // would ever decommit it.
      m_alloc->Decommit();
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
  HRESULT hr = m_reader->BeginFlush();
  if (FAILED(hr)) return hr;
  m_dwCommand.store(TM_Pause);
  hr = static_cast<HRESULT>(CallWorker(TM_Pause));
  m_reader->EndFlush();
  return hr;
}

HRESULT CShiftPullPin::StopThread() {
  assert(CritCheckIn(&m_AccessLock));
  if (!ThreadExists()) return S_FALSE;
  HRESULT hr = m_reader->BeginFlush();
  if (FAILED(hr)) return hr;
  EndWorker(TRUE);
  return S_OK;
}

void CShiftPullPin::EndWorker(BOOL bFlushing) {
  assert(CritCheckIn(&m_AccessLock));
  m_dwCommand.store(TM_Exit);
  CallWorker(TM_Exit);
  if (bFlushing) m_reader->EndFlush();
  Close();
  if (m_alloc) m_alloc->Decommit();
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
  m_reader->BeginFlush();
  for (;;) {
    IMediaSample* pSample = nullptr;
    DWORD_PTR dwUser = 0;
    m_reader->WaitForNext(0, &pSample, &dwUser);
    if (pSample == nullptr) break;
    pSample->Release();
  }
  m_reader->EndFlush();
}

BOOL CShiftPullPin::LengthBytes(LONGLONG* pllLength) {
  LONGLONG llTotal = 0, llAvailable = 0;
  if (FAILED(m_reader->Length(&llTotal, &llAvailable))) return FALSE;
  *pllLength = CShiftPullPin::ClampBytes(llTotal);
  CAutoLock status(&m_csStatus);
  m_status.llLength = *pllLength;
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
  m_llJump.store(-1);
  Run();
  NoteRun(FALSE, GetStatus().llPosition);
}

void CShiftPullPin::JumpAfterThisSample(LONGLONG llPosition) { m_llJump.store(ClampPosition(llPosition)); }

void CShiftPullPin::Run() {
  // A start before the input, or beyond any position the run can compute
  // with, moves to the nearest one that is.
  const LONGLONG llStart = ClampPosition(m_llStart.load()) / kUnitsPerByte;

  LONGLONG llLength = 0;
  if (!LengthBytes(&llLength) || llLength <= llStart) {
    EndOfStream();
    return;
  }

  ALLOCATOR_PROPERTIES props = {};
  m_alloc->GetProperties(&props);
  // A buffer of no bytes would never advance; an alignment that is not a
  // power of two has no mask, nor a buffer that is no multiple of it. None
  // comes from a sound allocator.
  if (props.cbBuffer <= 0) {
    OnError(VFW_E_SIZENOTSET);
    return;
  }
  if (!IsValidAlignment(props.cbAlign) || props.cbBuffer % props.cbAlign != 0) {
    OnError(VFW_E_BADALIGN);
    return;
  }

  CPullRun run(llStart, props.cbBuffer, props.cbAlign);
  NoteRun(TRUE, run.RunStart());
  // The buffer of a read that found nothing, kept for the next read. Given
  // back unused it would leave a hole in an input allocator that hands out
  // buffers strictly in order: the next bytes would not continue the pending
  // run, and each further empty read would take one more buffer, until the
  // reader waited for one the run itself holds.
  CComRef<IMediaSample> spUnused;
  for (;;) {
    // A length that cannot be had counts as nothing new: the cycle waits.
    if (!LengthBytes(&llLength)) llLength = run.Position();
    if (CheckRequest(nullptr)) return;
    if (llLength < run.Position()) {
      // Cut below what was handed over: the file was written anew in place.
      // Its bytes past here belong to another recording, whose streams,
      // types and time line the pins do not describe; reading on once it
      // grows back would splice them onto the old one. The run ends.
      OnError(kTruncatedInPlace);
      return;
    }

    CPullRun::Read read;
    DWORD dwWaitMs = 0;
    if (!run.Next(llLength, NowMilliseconds(), &read, &dwWaitMs)) {
      // Everything of a finished input is handed over: nothing will come.
      if (run.AtEnd() && run.Position() == llLength && IsInputFinished()) {
        EndOfInput();
        return;
      }
      // The wait between length polls, cut short by a posted command (a
      // seek or stop at the live edge need not wait out the step).
      NoteWaiting(run.AtEnd() ? TRUE : FALSE);
      WaitForSingleObject(GetRequestHandle(), dwWaitMs);
      continue;
    }
    NoteWaiting(FALSE);

    IMediaSample* pSample = spUnused.Detach();
    HRESULT hr = pSample ? S_OK : m_alloc->GetBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr) || pSample == nullptr) {
      OnError(FAILED(hr) ? hr : E_POINTER);
      return;
    }
    // The rest of a buffer a short read began (the input allocator fills
    // its buffers across reads) takes what fits.
    if (pSample->GetSize() <= 0) {
      pSample->Release();
      OnError(VFW_E_BUFFER_OVERFLOW);
      return;
    }
    run.FitTo(&read, pSample->GetSize());
    pSample->SetDiscontinuity(read.bDiscontinuity ? TRUE : FALSE);

    LONG cbRead = 0;
    hr = ReadInto(pSample, read, props.cbAlign, &cbRead);
    if (FAILED(hr)) {
      pSample->Release();
      OnError(hr);
      return;
    }
    run.Done(read, cbRead);
    if (cbRead == 0) {
      // The length promised bytes the read did not find (a file cut
      // short, a source whose total runs ahead of its data): look again
      // after a poll instead of spinning, into the same buffer.
      spUnused = CComRef<IMediaSample>::Adopt(pSample);
      WaitForSingleObject(GetRequestHandle(), CPullRun::kPollMs);
      continue;
    }

    // Sample times count from the run start.
    REFERENCE_TIME t1 = (read.llStart - run.RunStart()) * kUnitsPerByte;
    REFERENCE_TIME t2 = (run.Position() - run.RunStart()) * kUnitsPerByte;
    pSample->SetTime(&t1, &t2);
    // The media times are the bytes' file offsets, for the parser's map of
    // the recording's clocks.
    LONGLONG llFrom = read.llStart;
    LONGLONG llTo = read.llStart + cbRead;
    pSample->SetMediaTime(&llFrom, &llTo);
    hr = Receive(pSample);
    pSample->Release();
    if (hr != S_OK) {
      if (FAILED(hr)) OnError(hr);
      return;
    }
    NoteHanded(run.Position(), cbRead);

    const LONGLONG llJump = m_llJump.exchange(-1);
    if (llJump >= 0) {
      run.RestartAt(llJump / kUnitsPerByte);
      NoteHanded(run.Position(), 0);
    }
  }
}

HRESULT CShiftPullPin::ReadInto(IMediaSample* pSample, const CPullRun::Read& read, LONG lAlign, LONG* pcbRead) {
  *pcbRead = 0;
  BYTE* pData = nullptr;
  HRESULT hr = pSample->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  // An aligned read needs aligned memory too; the rest of a buffer begun by
  // a short read may not be.
  const bool bMemoryAligned = reinterpret_cast<uintptr_t>(pData) % static_cast<uintptr_t>(lAlign) == 0;
  if (read.bAligned && bMemoryAligned) {
    // The reader takes the range from the sample's times.
    REFERENCE_TIME t1 = read.llStart * kUnitsPerByte;
    REFERENCE_TIME t2 = (read.llStart + read.cb) * kUnitsPerByte;
    pSample->SetTime(&t1, &t2);
    hr = m_reader->SyncReadAligned(pSample);
    if (FAILED(hr)) return hr;
    *pcbRead = pSample->GetActualDataLength();
    return S_OK;
  }
  // Bytes off the alignment (the live edge of a recording, and the read
  // that comes back to the alignment after it) are read unaligned.
  hr = m_reader->SyncRead(read.llStart, read.cb, pData);
  if (FAILED(hr)) return hr;
  // A short unaligned read does not say how much it read: none of it counts.
  if (hr != S_OK) return S_OK;
  pSample->SetActualDataLength(read.cb);
  *pcbRead = read.cb;
  return S_OK;
}
