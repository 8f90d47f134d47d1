/*
 * Counts each sample the base class accepts, optionally keeps some by reference, and may block the
 * delivering thread in Receive until the graph's state changes. Receive runs on that thread while
 * Run, OnPaused, Inactive and BeginFlush change flags under m_mutex; m_cv carries those changes to
 * a held Receive and to WaitForFirstStamp. Kept samples are collected under the mutex and released
 * after it is dropped.
 */
#include "bench/counting_input_pin.h"

CCountingInputPin::CCountingInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NAME("Counting input"), pFilter, pLock, phr, L"Input") {}

HRESULT CCountingInputPin::Active() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bInactive = false;
    m_bRunning = false;
    m_bStamped = false;
  }
  return CBaseInputPin::Active();
}

CCountingInputPin::~CCountingInputPin() {
  std::vector<IMediaSample*> kept;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    kept = TakeKept();
  }
  ReleaseAll(kept);
}

void CCountingInputPin::KeepSample(IMediaSample* pSample, REFERENCE_TIME rtStart,
                                   std::vector<IMediaSample*>* pRelease) {
  pSample->AddRef();
  const LONG cb = pSample->GetActualDataLength();
  if (rtStart != INT64_MIN) m_rtNewest = rtStart;
  m_kept.push_back({pSample, cb, m_rtNewest});
  m_cbKept += cb;
  for (;;) {
    // In time mode with a span of 100 and starts 0, 60 and 120, the 120 lets 0 go (120 > 100) and
    // keeps 60. In byte mode a sample larger than the limit empties the queue, itself included,
    // and the zero byte count ends the loop.
    const bool bTooMuch = m_cbKeep > 0 ? m_cbKept > m_cbKeep : m_rtNewest - m_kept.front().rtStart > m_rtKeep;
    if (!bTooMuch) break;
    pRelease->push_back(m_kept.front().pSample);
    m_cbKept -= m_kept.front().cb;
    m_kept.pop_front();
  }
}

std::vector<IMediaSample*> CCountingInputPin::TakeKept() {
  std::vector<IMediaSample*> kept;
  for (const Kept& k : m_kept) kept.push_back(k.pSample);
  m_kept.clear();
  m_cbKept = 0;
  return kept;
}

void CCountingInputPin::ReleaseAll(const std::vector<IMediaSample*>& samples) {
  for (IMediaSample* p : samples) p->Release();
}

HRESULT CCountingInputPin::Inactive() {
  std::vector<IMediaSample*> kept;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bInactive = true;
    m_bRunning = false;
    kept = TakeKept();
  }
  ReleaseAll(kept);
  m_cv.notify_all();
  return CBaseInputPin::Inactive();
}

HRESULT CCountingInputPin::Run(REFERENCE_TIME tStart) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = true;
  }
  m_cv.notify_all();
  return CBaseInputPin::Run(tStart);
}

// No notify: pausing can only begin a hold. The stamp flag stays set, so the next sample is held
// even without a time.
void CCountingInputPin::OnPaused() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bRunning = false;
}

bool CCountingInputPin::HoldsNow() const {
  return m_bStamped && !m_bRunning && !m_bInactive && !IsFlushing();
}

STDMETHODIMP CCountingInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // S_FALSE leaves here too, so a refused sample is not counted.
  if (hr != S_OK) return hr;
  REFERENCE_TIME rtStart = 0, rtStop = 0;
  const bool bStamped = SUCCEEDED(pSample->GetTime(&rtStart, &rtStop));
  const Clock::time_point now = Clock::now();

  std::unique_lock<std::mutex> lock(m_mutex);
  // Checked under the mutex that BeginFlush takes after raising its flag: a
  // sample of the flushed stream is never taken for the new stream's first.
  if (IsFlushing()) return S_FALSE;
  m_cSamples.fetch_add(1, std::memory_order_relaxed);
  m_cbBytes.fetch_add(pSample->GetActualDataLength(), std::memory_order_relaxed);
  m_llLastReceive.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  // The hook runs with m_mutex held, so it must not call Flushes or WaitForFirstStamp, which lock
  // it again.
  if (m_hook) m_hook(bStamped ? rtStart : INT64_MIN, now);
  std::vector<IMediaSample*> release;
  if (m_cbKeep > 0 || m_rtKeep > 0) KeepSample(pSample, bStamped ? rtStart : INT64_MIN, &release);
  if (!release.empty()) {
    lock.unlock();
    ReleaseAll(release);
    lock.lock();
  }
  if (bStamped && !m_bStamped) {
    m_bStamped = true;
    m_first = FirstStamp{rtStart, now};
    m_cv.notify_all();
  }
  // m_bHold is read once, before waiting; clearing it later does not free a Receive already held.
  if (m_bHold.load()) m_cv.wait(lock, [this] { return !HoldsNow(); });
  if (m_bInactive) return VFW_E_WRONG_STATE;
  return IsFlushing() ? S_FALSE : S_OK;
}

STDMETHODIMP CCountingInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_cEndOfStreams.fetch_add(1);
  return S_OK;
}

STDMETHODIMP CCountingInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  std::vector<IMediaSample*> kept;
  {
    // Locked after the base has raised its flag, so a Receive about to wait either sees the flag
    // or is already waiting for the notify below.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_cFlushes;
    m_bStamped = false;
    kept = TakeKept();
  }
  ReleaseAll(kept);
  m_cv.notify_all();
  return hr;
}

LONGLONG CCountingInputPin::Flushes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cFlushes;
}

// A caller that read Flushes() as 2 before a seek passes 3. On a time-out *pStamp is left
// untouched.
bool CCountingInputPin::WaitForFirstStamp(LONGLONG cFlushes, std::chrono::milliseconds timeout,
                                          FirstStamp* pStamp) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_cv.wait_for(lock, timeout, [&] { return m_cFlushes >= cFlushes && m_bStamped; })) return false;
  *pStamp = m_first;
  return true;
}
