/*
 * Ties the sink's input pin to the graph: it turns end of stream and flush on the pin into graph
 * events and passes the control calls on to the pin, its recorder or its releaser. The pin calls
 * OnEndOfStream and OnFlush from its own EndOfStream and BeginFlush. Two flags under m_lock carry
 * the completion state between those calls and Run and Stop. The control calls here take no filter
 * lock themselves, so a test thread can wait in one while the stream goes on. Instances come from
 * QorCreateSinkFilter, which hands out a filter only when construction succeeded.
 */
#include "tests/support/sink_filter.h"

#include <cassert>
#include <new>

#include "event_codes.h"
#include "platform/base/auto_lock.h"
#include "system_control_interfaces.h"

// The base class gets the address of m_lock before that member is constructed, so its constructor
// may keep the pointer but must not lock it. The pin shares the same lock and can put its own
// failure in *phr.
CSinkFilter::CSinkFilter(HRESULT* phr) : CBaseFilter(NAME("Sink"), nullptr, &m_lock, CLSID_QorSinkFilter) {
  m_pPin = new (std::nothrow) CSinkInputPin(this, &m_lock, phr);
  if (m_pPin == nullptr && phr) *phr = E_OUTOFMEMORY;
}

// The pin goes in the destructor body, while m_lock, which it points to, still exists.
CSinkFilter::~CSinkFilter() { delete m_pPin; }

STDMETHODIMP CSinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IQorSinkControl) return GetInterface(static_cast<IQorSinkControl*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSinkFilter::Stop() {
  CAutoLock lock(&m_lock);
  // An end of stream seen while paused dies with the stream. Without this, pause, end of stream,
  // stop and a new Run would complete at once.
  m_bCompletePending = false;
  return CBaseFilter::Stop();
}

STDMETHODIMP CSinkFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Run(tStart);
  // A failed Run keeps the flag, so a later successful one still reports. For example, an end of
  // stream while paused sets it, the first good Run sends one EC_COMPLETE and clears it, and a
  // second Run sends nothing.
  if (SUCCEEDED(hr) && m_bCompletePending) {
    m_bCompletePending = false;
    ReportComplete();
  }
  return hr;
}

void CSinkFilter::ReportComplete() {
  assert(CritCheckIn(&m_lock));
  // The flag is set only when the event was delivered, so OnFlush never cancels a completion the
  // graph was not told of.
  if (SUCCEEDED(NotifyEvent(EC_COMPLETE, S_OK, 0))) m_bCompleteReported = true;
}

void CSinkFilter::OnEndOfStream() {
  // The pin already holds this lock when it calls, as its m_pLock is &m_lock, so the lock has to
  // be recursive.
  CAutoLock lock(&m_lock);
  if (m_State == State_Running) {
    ReportComplete();
  } else if (m_State == State_Paused) {
    m_bCompletePending = true;
  }
  // Stopped: the notice raced with Stop and belongs to a stream that is over.
}

void CSinkFilter::OnFlush() {
  CAutoLock lock(&m_lock);
  m_bCompletePending = false;
  if (m_bCompleteReported) {
    m_bCompleteReported = false;
    // The cast goes through IBaseFilter first because the class has several bases: the number sent
    // must be the address of that interface, not of another part of the object.
    NotifyEvent(EC_QOR_COMPLETE_CANCELLED, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }
}

STDMETHODIMP CSinkFilter::SetAcceptedType(const AM_MEDIA_TYPE* pmt) { return m_pPin->SetAcceptedType(pmt); }

STDMETHODIMP CSinkFilter::GetRecordCount(LONG* pcRecords) {
  if (pcRecords == nullptr) return E_POINTER;
  *pcRecords = m_pPin->Recorder().Count();
  return S_OK;
}

STDMETHODIMP CSinkFilter::GetRecord(LONG iRecord, QOR_SINK_RECORD* pRecord) {
  return m_pPin->Recorder().Get(iRecord, pRecord);
}

STDMETHODIMP CSinkFilter::GetSampleCount(LONG* pcSamples) {
  if (pcSamples == nullptr) return E_POINTER;
  *pcSamples = m_pPin->Recorder().SampleCount();
  return S_OK;
}

STDMETHODIMP CSinkFilter::ClearRecords() {
  m_pPin->Recorder().Clear();
  return S_OK;
}

STDMETHODIMP CSinkFilter::SetRecordData(BOOL bRecord) {
  m_pPin->SetRecordData(bRecord != FALSE);
  return S_OK;
}

STDMETHODIMP CSinkFilter::WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) {
  return m_pPin->Recorder().WaitForSamples(cSamples, dwTimeoutMs);
}

STDMETHODIMP CSinkFilter::WaitForSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs) {
  return m_pPin->Recorder().WaitForSamplesAfterFlush(cSamples, dwTimeoutMs);
}

STDMETHODIMP CSinkFilter::WaitForStampedSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs) {
  return m_pPin->Recorder().WaitForStampedSamplesAfterFlush(cSamples, dwTimeoutMs);
}

STDMETHODIMP CSinkFilter::WaitForBytes(LONGLONG cbBytes, DWORD dwTimeoutMs) {
  return m_pPin->Recorder().WaitForBytes(cbBytes, dwTimeoutMs);
}

// Must not hold m_lock while it waits: the pin's EndOfStream needs that lock before it can add the
// record waited for here.
STDMETHODIMP CSinkFilter::WaitForEndOfStream(DWORD dwTimeoutMs) {
  return m_pPin->Recorder().WaitForEndOfStream(dwTimeoutMs);
}

STDMETHODIMP CSinkFilter::SetBlockReceive(BOOL bBlock) {
  m_pPin->SetBlock(bBlock != FALSE);
  return S_OK;
}

STDMETHODIMP CSinkFilter::WaitForBlockedReceive(DWORD dwTimeoutMs) { return m_pPin->WaitForBlocked(dwTimeoutMs); }

STDMETHODIMP CSinkFilter::SetStoppedReceiveResult(HRESULT hr) {
  m_pPin->SetStoppedReceiveResult(hr);
  return S_OK;
}

STDMETHODIMP CSinkFilter::SetReceiveResult(HRESULT hr) {
  m_pPin->SetReceiveResult(hr);
  return S_OK;
}

STDMETHODIMP CSinkFilter::SetReleaseMode(LONG lMode) { return m_pPin->SetReleaseMode(lMode); }

STDMETHODIMP CSinkFilter::ReleaseHeldSamples() {
  m_pPin->Releaser().ReleaseHeld();
  return S_OK;
}

STDMETHODIMP CSinkFilter::GetHeldCount(LONG* pcHeld) {
  if (pcHeld == nullptr) return E_POINTER;
  *pcHeld = m_pPin->Releaser().Outstanding();
  return S_OK;
}

STDMETHODIMP CSinkFilter::SetSampleCallback(QOR_SINK_SAMPLE_CALLBACK pfn, void* pContext) {
  m_pPin->SetCallback(pfn, pContext);
  return S_OK;
}

HRESULT QorCreateSinkFilter(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_OK;
  CSinkFilter* pFilter = new (std::nothrow) CSinkFilter(&hr);
  if (pFilter == nullptr) return E_OUTOFMEMORY;
  // This temporary reference keeps the object alive through the query. After the release below,
  // the caller's reference is the one that remains; if construction or the query failed, the
  // release destroys the filter.
  pFilter->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = pFilter->NonDelegatingQueryInterface(riid, ppv);
  pFilter->NonDelegatingRelease();
  return hr;
}
