#include "platform/base/output_queue.h"

#include <new>

#include "platform/base/auto_lock.h"
#include "sync_objects.h"

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG lListSize, DWORD, bool bFlushingOpt)
    : m_pPin(pInputPin),
      m_bBatchExact(bBatchExact && lBatchSize > 1),
      m_lBatchSize(lBatchSize > 0 ? lBatchSize : 1),
      m_List(lListSize > 0 ? static_cast<size_t>(lListSize) : DEFAULTCACHE),
      m_evFlushComplete(TRUE, phr),
      m_bFlushingOpt(bFlushingOpt) {
  if (m_pPin) m_pPin->AddRef();
  if (phr && FAILED(*phr)) return;
  HRESULT hr = m_pPin ? m_pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin))
                      : E_POINTER;
  if (FAILED(hr)) {
    m_pInputPin = nullptr;
    if (phr) *phr = hr;
    return;
  }
  if (bAuto) {
    hr = m_pInputPin->ReceiveCanBlock();
    if (SUCCEEDED(hr)) bQueue = hr == S_OK;
  }
  m_ppSamples = new (std::nothrow) IMediaSample*[m_lBatchSize];
  if (m_ppSamples == nullptr) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  if (!bQueue) return;
  m_hSem = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
  if (m_hSem == nullptr) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  if (!m_thread.Start(InitialThreadProc, this) && phr) *phr = E_FAIL;
}

COutputQueue::~COutputQueue() {
  if (m_thread.Exists()) {
    LONG wake;
    {
      CAutoLock lock(this);
      m_bTerminate = TRUE;
      m_hr = S_FALSE;
      wake = NoteWork();
    }
    WakeThread(wake);
    m_thread.Join();
  }
  {
    CAutoLock lock(this);
    FreeSamples();  // direct mode, or a thread that never started
  }
  // Released only now: the thread may have been delivering through it.
  if (m_pInputPin) m_pInputPin->Release();
  if (m_pPin) m_pPin->Release();
  if (m_hSem) CloseHandle(m_hSem);
  delete[] m_ppSamples;
}

DWORD WINAPI COutputQueue::InitialThreadProc(LPVOID pv) { return static_cast<COutputQueue*>(pv)->ThreadProc(); }

DWORD COutputQueue::ThreadProc() {
  // The answer to the last batch, taken into m_hr the next time the thread
  // holds the lock anyway: one lock per batch, not two.
  HRESULT hrDelivered = S_OK;
  auto takeAnswer = [&] {
    // A flush that began meanwhile has its own answer; keep it.
    if (m_hr == S_OK) m_hr = hrDelivered;
    hrDelivered = S_OK;
  };
  // The thread has just sent something, so more is likely to follow soon.
  bool busy = false;
  for (;;) {
    LONG toSend = 0;
    bool deliver = false;
    bool haveSpecial = false;
    Packet special{};
    Lock();
    takeAnswer();
    for (;;) {
      if (m_bTerminate) {
        FreeSamples();
        Unlock();
        return 0;
      }
      if (m_bFlushing) {
        FreeSamples();
        m_evFlushComplete.Set();
      }
      if (!m_List.Empty()) {
        Packet packet = m_List.Pop();
        if (packet.kind == PacketKind::kSample) {
          m_ppSamples[m_nBatched++] = packet.pSample;
          if (m_nBatched == m_lBatchSize) break;
          if (!m_bBatchExact && m_List.Empty()) break;
          continue;
        }
        // The samples queued before a notice go out before it.
        special = packet;
        haveSpecial = true;
        break;
      }
      if (m_nBatched > 0 && (m_bSendAnyway || !m_bBatchExact)) {
        m_bSendAnyway = FALSE;
        break;
      }
      m_bSendAnyway = FALSE;
      if (busy) {
        busy = false;
        const LONG lWorkSeen = m_lWork.load(std::memory_order_relaxed);
        m_bLooking = TRUE;
        Unlock();
        LookForWork(lWorkSeen);
        Lock();
        m_bLooking = FALSE;
        continue;
      }
      m_lWaiting++;
      Unlock();
      WaitForSingleObject(m_hSem, INFINITE);
      Lock();
    }
    toSend = m_nBatched;
    m_nBatched = 0;
    deliver = m_hr == S_OK;
    busy = true;
    Unlock();

    if (toSend > 0) {
      if (deliver) {
        LONG processed = 0;
        hrDelivered = m_pInputPin->ReceiveMultiple(m_ppSamples, toSend, &processed);
      }
      for (LONG i = 0; i < toSend; ++i) m_ppSamples[i]->Release();
    }
    if (haveSpecial) {
      bool flushing, failed;
      {
        CAutoLock lock(this);
        takeAnswer();
        flushing = m_bFlushing != FALSE;
        failed = m_hr != S_OK;
      }
      // A flush drops notices with the samples; a failed stream has no end.
      if (special.kind == PacketKind::kEndOfStream) {
        if (!flushing && !failed) m_pPin->EndOfStream();
      } else if (!flushing) {
        m_pPin->NewSegment(special.tStart, special.tStop, special.dRate);
      }
    }
  }
}

LONG COutputQueue::NoteWork() {
  m_lWork.fetch_add(1, std::memory_order_relaxed);
  const LONG waiting = m_lWaiting;
  m_lWaiting = 0;
  return waiting;
}

void COutputQueue::WakeThread(LONG lSleepers) {
  if (lSleepers > 0) ReleaseSemaphore(m_hSem, lSleepers, nullptr);
}

void COutputQueue::LookForWork(LONG lWorkSeen) const {
  const auto until = std::chrono::steady_clock::now() + kLookForWork;
  // Yielding rather than spinning: on a busy machine the streaming thread
  // may be the one waiting for this processor.
  while (m_lWork.load(std::memory_order_relaxed) == lWorkSeen && std::chrono::steady_clock::now() < until)
    CThreadHandle::YieldTimeSlice();
}

void COutputQueue::FreeSamples() {
  for (size_t i = 0; i < m_List.Size(); ++i)
    if (m_List[i].kind == PacketKind::kSample) m_List[i].pSample->Release();
  m_List.Clear();
  for (LONG i = 0; i < m_nBatched; ++i) m_ppSamples[i]->Release();
  m_nBatched = 0;
}

HRESULT COutputQueue::QueuePacket(const Packet& packet) {
  return m_List.Push(packet) ? S_OK : E_OUTOFMEMORY;
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  LONG processed = 0;
  return ReceiveMultiple(&pSample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (ppSamples == nullptr || nSamplesProcessed == nullptr) return E_POINTER;
  *nSamplesProcessed = 0;
  LONG wake = 0;
  HRESULT hr = S_OK;
  {
    CAutoLock lock(this);
    if (m_hr != S_OK || m_pInputPin == nullptr) {
      for (LONG i = 0; i < nSamples; ++i) ppSamples[i]->Release();
      return m_pInputPin ? m_hr : E_UNEXPECTED;
    }
    if (!IsQueued()) {
      hr = m_pInputPin->ReceiveMultiple(ppSamples, nSamples, nSamplesProcessed);
      for (LONG i = 0; i < nSamples; ++i) ppSamples[i]->Release();
      m_bFlushed = FALSE;
      if (hr != S_OK) m_hr = hr;
      return hr;
    }
    for (LONG i = 0; i < nSamples; ++i) {
      hr = QueuePacket(Packet{PacketKind::kSample, ppSamples[i], 0, 0, 0.0});
      if (FAILED(hr)) {
        for (LONG j = i; j < nSamples; ++j) ppSamples[j]->Release();
        break;
      }
      ++*nSamplesProcessed;
    }
    if (*nSamplesProcessed > 0) m_bFlushed = FALSE;
    // An exact batch is only worth waking the thread for once it can be full;
    // after a failure the thread sends what did get queued.
    if (FAILED(hr) || !m_bBatchExact || m_nBatched + static_cast<LONG>(m_List.Size()) >= m_lBatchSize)
      wake = NoteWork();
  }
  // Outside the lock: the thread's first step is to take it.
  WakeThread(wake);
  return hr;
}

void COutputQueue::SendAnyway() {
  if (!IsQueued()) return;
  LONG wake;
  {
    CAutoLock lock(this);
    // With nothing queued or batched there is nothing to send: waking the
    // thread would only put it back to sleep.
    if (m_List.Empty() && m_nBatched == 0) return;
    m_bSendAnyway = TRUE;
    wake = NoteWork();
  }
  WakeThread(wake);
}

void COutputQueue::EOS() {
  if (m_pInputPin == nullptr) return;  // construction failed
  LONG wake = 0;
  {
    CAutoLock lock(this);
    // A notice given during a flush belongs to the flushed stream; queued, the
    // thread could pass it on after EndFlush.
    if (m_bFlushing) return;
    if (!IsQueued()) {
      if (m_hr == S_OK) m_pPin->EndOfStream();
      return;
    }
    if (SUCCEEDED(QueuePacket(Packet{PacketKind::kEndOfStream, nullptr, 0, 0, 0.0}))) wake = NoteWork();
  }
  WakeThread(wake);
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (m_pInputPin == nullptr) return;
  LONG wake = 0;
  {
    CAutoLock lock(this);
    if (m_bFlushing) return;
    if (!IsQueued()) {
      m_pPin->NewSegment(tStart, tStop, dRate);
      return;
    }
    if (SUCCEEDED(QueuePacket(Packet{PacketKind::kNewSegment, nullptr, tStart, tStop, dRate}))) wake = NoteWork();
  }
  WakeThread(wake);
}

void COutputQueue::BeginFlush() {
  if (m_pInputPin == nullptr) return;
  if (IsQueued()) {
    LONG wake;
    {
      CAutoLock lock(this);
      m_bFlushing = TRUE;
      if (m_hr == S_OK) m_hr = S_FALSE;
      if (m_bFlushed && m_bFlushingOpt) return;
      m_evFlushComplete.Reset();
      wake = NoteWork();
    }
    WakeThread(wake);
    // Outside the lock: the downstream flush releases a thread blocked in
    // its Receive, which then needs the lock to take its answer.
    m_pPin->BeginFlush();
  } else {
    m_pPin->BeginFlush();
    CAutoLock lock(this);
    m_bFlushing = TRUE;
    if (m_hr == S_OK) m_hr = S_FALSE;
  }
}

void COutputQueue::EndFlush() {
  if (m_pInputPin == nullptr) return;
  bool wait;
  {
    CAutoLock lock(this);
    if (m_bFlushing && m_bFlushingOpt && m_bFlushed && IsQueued()) {
      m_bFlushing = FALSE;
      m_hr = S_OK;
      return;
    }
    // Without a BeginFlush there is nothing for the thread to finish.
    wait = m_bFlushing && IsQueued();
  }
  if (wait) m_evFlushComplete.Wait();
  {
    CAutoLock lock(this);
    if (!IsQueued()) FreeSamples();
    m_bFlushing = FALSE;
    m_bFlushed = TRUE;
  }
  m_pPin->EndFlush();
  CAutoLock lock(this);
  m_hr = S_OK;
}

BOOL COutputQueue::IsIdle() {
  CAutoLock lock(this);
  bool waiting = !IsQueued() || ((m_lWaiting > 0 || m_bLooking) && m_List.Empty());
  return (waiting && m_nBatched == 0) ? TRUE : FALSE;
}
