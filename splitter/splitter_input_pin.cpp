#include "splitter/splitter_input_pin.h"

#include <cassert>
#include <new>

#include "platform/base/auto_lock.h"
#include "splitter/sequential_allocator.h"
#include "splitter/splitter_filter.h"

CSplitterInputPin::CSplitterInputPin(CSplitterFilter* pFilter, HRESULT* phr)
    : CBaseInputPin(nullptr, pFilter, pFilter->GetFilterLock(), phr, L"Input"), m_pSplitter(pFilter) {}

CSplitterInputPin::~CSplitterInputPin() { m_puller.Disconnect(); }

STDMETHODIMP CSplitterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMemInputPin) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSplitterInputPin::Active() {
  // A run starts unflushed: a seek's flush begun while the filter was
  // stopped ended with the stop, and must not end again in the new run.
  m_bFlushing = FALSE;
  HRESULT hr = m_puller.Active();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CSplitterInputPin::Inactive() {
  m_puller.Inactive();
  return CBaseInputPin::Inactive();
}

HRESULT CSplitterInputPin::CheckMediaType(const CMediaType* pmt) { return m_pSplitter->CheckInputType(pmt); }

HRESULT CSplitterInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  hr = S_OK;
  CSequentialAllocator* pAlloc = new (std::nothrow) CSequentialAllocator(nullptr, &hr);
  if (pAlloc == nullptr) return E_OUTOFMEMORY;
  pAlloc->NonDelegatingAddRef();  // the pin's reference
  if (FAILED(hr)) {
    pAlloc->NonDelegatingRelease();
    return hr;
  }
  m_pAllocator = pAlloc;
  m_pSequential = pAlloc;
  return m_puller.Connect(pPin, pAlloc);
}

HRESULT CSplitterInputPin::BreakConnect() {
  m_pSplitter->BreakConnect();
  m_puller.Disconnect();
  if (m_pAllocator) {
    m_pSequential = nullptr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  CBaseInputPin::BreakConnect();
  return S_OK;
}

HRESULT CSplitterInputPin::CompleteConnect(IPin* pReceivePin) { return m_pSplitter->CompleteConnect(pReceivePin); }

STDMETHODIMP CSplitterInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// The lock order of the streaming and seeking paths (see CSplitterFilter):
// the streaming thread never holds the filter lock, a seek holds none of the
// filter's locks, and a flush begins under the filter lock alone.

STDMETHODIMP CSplitterInputPin::Receive(IMediaSample* pSample) {
  assert(CritCheckOut(m_pLock));
  CAutoLock lock(m_pSplitter->GetReceiveLock());
  HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;  // S_FALSE (flushing) lets the sample through
  hr = m_pSplitter->Receive(pSample);
  if (hr != S_OK) ReportError(hr);
  return hr;
}

HRESULT CSplitterInputPin::ReportError(HRESULT hr) {
  if (m_pSplitter->IsStopping()) return S_OK;
  if (FAILED(hr)) m_pSplitter->NotifyEvent(EC_ERRORABORT, hr, 0);
  return EndOfStream();
}

STDMETHODIMP CSplitterInputPin::EndOfStream() {
  assert(CritCheckOut(m_pLock));
  CAutoLock lock(m_pSplitter->GetReceiveLock());
  HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  m_pSplitter->EndOfStream();
  return S_OK;
}

HRESULT CSplitterInputPin::EndOfInput() {
  assert(CritCheckOut(m_pLock));
  CAutoLock lock(m_pSplitter->GetReceiveLock());
  HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  m_pSplitter->EndOfInput();
  return S_OK;
}

STDMETHODIMP CSplitterInputPin::BeginFlush() {
  assert(CritCheckOut(m_pSplitter->GetReceiveLock()));
  CAutoLock lock(m_pLock);
  CBaseInputPin::BeginFlush();
  m_pSplitter->BeginFlush();
  return S_OK;
}

// The flags are cleared here rather than through the base class, which
// would take the filter lock inside the receive lock: the reverse of the
// order Pause and Stop take them in.
//
// Only a flush still in progress ends here: a stop in between (which clears
// the flag) ended it already, and the streaming thread of a new run may be
// reading by now, so resetting its streaming state would race with it.
STDMETHODIMP CSplitterInputPin::EndFlush() {
  assert(CritCheckOut(m_pLock));
  CAutoLock lock(m_pSplitter->GetReceiveLock());
  if (!m_bFlushing) return S_OK;
  m_bFlushing = FALSE;
  m_bRunTimeError = FALSE;
  m_pSplitter->EndFlush();
  return S_OK;
}

HRESULT CSplitterInputPin::Seek(LONGLONG llStart, LONGLONG llStop) {
  assert(CritCheckOut(m_pLock) && CritCheckOut(m_pSplitter->GetReceiveLock()));
  return m_puller.Seek(llStart, llStop);
}

// The pin has reported whatever it did not take: to the run that is the
// quiet end, or the failure would be reported twice.
HRESULT CSplitterPullPin::Receive(IMediaSample* pSample) {
  return m_pPin->Receive(pSample) == S_OK ? S_OK : S_FALSE;
}

HRESULT CSplitterPullPin::EndOfStream() { return m_pPin->EndOfStream(); }

HRESULT CSplitterPullPin::EndOfInput() { return m_pPin->EndOfInput(); }

void CSplitterPullPin::OnError(HRESULT hr) {
  if (hr != VFW_E_WRONG_STATE) m_pPin->ReportError(hr);
}

HRESULT CSplitterPullPin::BeginFlush() { return m_pPin->BeginFlush(); }

HRESULT CSplitterPullPin::EndFlush() { return m_pPin->EndFlush(); }
