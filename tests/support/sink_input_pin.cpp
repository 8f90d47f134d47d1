/*
 * Takes in samples and stream events, records them and lets a test steer how Receive answers. A
 * sample passes the base class checks, the optional block and the optional forced result before
 * the callback, the recorder and then the releaser see it. m_blockMutex joins the streaming thread
 * to the threads that stop, flush or unblock: they change a flag, pass through the mutex and wake
 * the waiters. End of stream and flush also go to the filter, which tells the graph.
 */
#include "tests/support/sink_input_pin.h"

#include <chrono>

#include "platform/base/auto_lock.h"
#include "tests/support/sink_filter.h"
#include "sync_objects.h"

CSinkInputPin::CSinkInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NAME("Sink input"), pFilter, pLock, phr, L"Input") {}

CSinkInputPin::~CSinkInputPin() = default;

HRESULT CSinkInputPin::SetAcceptedType(const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(m_pLock);
  // The type cannot change under a live connection that was agreed on the old one.
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (pmt == nullptr) {
    m_bAcceptAny = true;
    m_mtAccepted.InitMediaType();
    return S_OK;
  }
  // If the copy fails, m_bAcceptAny keeps its value.
  HRESULT hr = m_mtAccepted.Set(*pmt);
  if (FAILED(hr)) return hr;
  m_bAcceptAny = false;
  IncrementTypeVersion();
  return S_OK;
}

// S_FALSE is the refusal. The major type has to match, while GUID_NULL in the accepted subtype or
// format type matches anything: video with a GUID_NULL subtype and format type takes every video
// type.
HRESULT CSinkInputPin::CheckMediaType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (m_bAcceptAny) return S_OK;
  if (*pmt->Type() != *m_mtAccepted.Type()) return S_FALSE;
  if (*m_mtAccepted.Subtype() != GUID_NULL && *pmt->Subtype() != *m_mtAccepted.Subtype()) return S_FALSE;
  if (*m_mtAccepted.FormatType() != GUID_NULL && *pmt->FormatType() != *m_mtAccepted.FormatType()) return S_FALSE;
  return S_OK;
}

HRESULT CSinkInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (pMediaType == nullptr) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  // Position 0 is the one entry there can be. A type without a subtype is a pattern to check
  // against, too vague to offer to an upstream pin.
  if (iPosition > 0 || m_bAcceptAny || *m_mtAccepted.Subtype() == GUID_NULL) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(m_mtAccepted);
}

void CSinkInputPin::WakeBlocked() {
  // Taking the mutex orders the flag change before a waiter's next check.
  { std::lock_guard<std::mutex> lock(m_blockMutex); }
  m_cvBlock.notify_all();
}

HRESULT CSinkInputPin::Active() {
  {
    std::lock_guard<std::mutex> lock(m_blockMutex);
    // Cleared before the base class goes active, as a sample that came in between would be refused
    // with VFW_E_WRONG_STATE by WaitWhileBlocked.
    m_bInactive = false;
  }
  return CBaseInputPin::Active();
}

HRESULT CSinkInputPin::Inactive() {
  {
    std::lock_guard<std::mutex> lock(m_blockMutex);
    m_bInactive = true;
  }
  m_cvBlock.notify_all();
  // Like a renderer, a stopped sink keeps no sample: held ones pin the
  // upstream filter's buffers, and its stop may wait for them.
  ReleaseEverything();
  return CBaseInputPin::Inactive();
}

void CSinkInputPin::ReleaseEverything() {
  m_releaser.ReleaseHeld();
  m_releaser.Drain();
}

void CSinkInputPin::SetBlock(bool bBlock) {
  {
    std::lock_guard<std::mutex> lock(m_blockMutex);
    m_bBlock = bBlock;
  }
  m_cvBlock.notify_all();
}

// Lets a test know that a Receive call is really waiting, not just that blocking was turned on. A
// time-out of 0 checks once and returns.
HRESULT CSinkInputPin::WaitForBlocked(DWORD dwTimeoutMs) {
  std::unique_lock<std::mutex> lock(m_blockMutex);
  auto blocked = [this] { return m_cBlocked > 0; };
  if (dwTimeoutMs == INFINITE) {
    m_cvBlocked.wait(lock, blocked);
    return S_OK;
  }
  return m_cvBlocked.wait_for(lock, std::chrono::milliseconds(dwTimeoutMs), blocked) ? S_OK : VFW_E_TIMEOUT;
}

HRESULT CSinkInputPin::WaitWhileBlocked() {
  std::unique_lock<std::mutex> lock(m_blockMutex);
  // The wait gives up m_blockMutex, so SetBlock, Active and Inactive can change the flags.
  // IsFlushing is not guarded by that mutex, which is why BeginFlush goes through WakeBlocked.
  auto released = [this] { return !m_bBlock || m_bInactive || IsFlushing(); };
  if (!released()) {
    ++m_cBlocked;
    m_cvBlocked.notify_all();
    m_cvBlock.wait(lock, released);
    --m_cBlocked;
  }
  // The order decides the answer when both hold: a stop wins over a flush. With neither, blocking
  // was off or has been turned off and the sample goes on.
  if (m_bInactive) return VFW_E_WRONG_STATE;
  if (IsFlushing()) return S_FALSE;
  return S_OK;
}

HRESULT CSinkInputPin::SetReleaseMode(LONG lMode) {
  if (lMode < QOR_SINK_RELEASE_IN_RECEIVE || lMode > QOR_SINK_RELEASE_HOLD) return E_INVALIDARG;
  // Set before the mode is stored, so a Receive that reads the hold mode finds the releaser
  // already holding.
  m_releaser.SetHold(lMode == QOR_SINK_RELEASE_HOLD);
  m_lReleaseMode.store(lMode);
  return S_OK;
}

void CSinkInputPin::SetCallback(QOR_SINK_SAMPLE_CALLBACK pfn, void* pContext) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_pfnCallback = pfn;
  m_pCallbackContext = pContext;
}

STDMETHODIMP CSinkInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Replaces the base class's answer while stopped. A Receive that was blocked when the stop came
  // returns VFW_E_WRONG_STATE from WaitWhileBlocked instead, whatever m_hrStopped says.
  if (hr == VFW_E_WRONG_STATE) return m_hrStopped.load();
  if (hr != S_OK) return hr;
  hr = WaitWhileBlocked();
  if (hr != S_OK) return hr;
  // A forced result, even a success code other than S_OK, ends the call here: the sample is
  // neither recorded nor counted, and the callback does not see it.
  hr = m_hrReceive.load();
  if (hr != S_OK) return hr;

  QOR_SINK_RECORD record = {};
  record.kind = QOR_SINK_SAMPLE;
  record.hrTime = pSample->GetTime(&record.rtStart, &record.rtStop);
  record.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  record.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  record.bPreroll = pSample->IsPreroll() == S_OK;
  // m_SampleProps was filled by the base class's Receive above, for this sample.
  record.bMediaType = (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) ? TRUE : FALSE;
  record.lActualLength = pSample->GetActualDataLength();
  record.lSize = pSample->GetSize();
  record.lBatch = m_lBatch.load();
  record.dwThreadId = GetCurrentThreadId();
  BYTE* pbData = nullptr;
  if (m_bRecordData.load()) pSample->GetPointer(&pbData);
  {
    // Held during the call, so once SetCallback returns the old callback is no longer running. The
    // callback must therefore not call SetCallback itself.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_pfnCallback) m_pfnCallback(m_pCallbackContext, pSample);
  }
  // Added after the callback, so whoever waits for this sample finds its callback finished. The
  // bytes are copied now and show changes the callback made, while the record's other fields were
  // read before it.
  m_recorder.Add(record, pbData, record.lActualLength);

  if (m_lReleaseMode.load() != QOR_SINK_RELEASE_IN_RECEIVE) {
    // Checked under the mutex that BeginFlush and Inactive take after
    // setting their flags: a sample kept now is one they will release.
    std::lock_guard<std::mutex> lock(m_blockMutex);
    if (!m_bInactive && !IsFlushing()) {
      // The caller's reference ends with this call; the releaser needs its own to keep the sample
      // longer.
      pSample->AddRef();
      m_releaser.Hand(pSample);
    }
  }
  return S_OK;
}

STDMETHODIMP CSinkInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  // Batches are numbered from 1, as 0 marks a sample delivered by a plain Receive: the first call
  // stores 0 + 1 = 1, the second 2.
  m_lBatch.store(m_cBatches.fetch_add(1) + 1);
  HRESULT hr = CBaseInputPin::ReceiveMultiple(pSamples, nSamples, nSamplesProcessed);
  m_lBatch.store(0);
  return hr;
}

void CSinkInputPin::RecordEvent(LONG kind, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  QOR_SINK_RECORD record = {};
  record.kind = kind;
  record.rtStart = tStart;
  record.rtStop = tStop;
  record.dRate = dRate;
  record.dwThreadId = GetCurrentThreadId();
  m_recorder.Add(record, nullptr, 0);
}

STDMETHODIMP CSinkInputPin::EndOfStream() {
  // Like a renderer: an end of stream while stopped or flushing is dropped.
  // The filter lock makes the check and the report one step, so a flush or
  // stop that begins meanwhile comes before the check or after the report.
  CAutoLock lock(m_pLock);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  RecordEvent(QOR_SINK_END_OF_STREAM);
  static_cast<CSinkFilter*>(m_pFilter)->OnEndOfStream();
  return S_OK;
}

STDMETHODIMP CSinkInputPin::BeginFlush() {
  // The base class sets the flushing flag, which has to come before WakeBlocked, or a woken
  // Receive would find nothing changed and wait again.
  HRESULT hr = CBaseInputPin::BeginFlush();
  WakeBlocked();
  RecordEvent(QOR_SINK_BEGIN_FLUSH);
  // What the sink holds belongs to the flushed stream; held samples would
  // keep upstream buffers from the stream that follows.
  ReleaseEverything();
  static_cast<CSinkFilter*>(m_pFilter)->OnFlush();
  return hr;
}

STDMETHODIMP CSinkInputPin::EndFlush() {
  // Recorded while the pin still refuses samples. The record resets the after-flush counters, so a
  // sample let in before it would be counted and then lost from them.
  RecordEvent(QOR_SINK_END_FLUSH);
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CSinkInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  RecordEvent(QOR_SINK_NEW_SEGMENT, tStart, tStop, dRate);
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}
