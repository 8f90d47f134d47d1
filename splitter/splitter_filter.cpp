#include "splitter/splitter_filter.h"

#include <cassert>
#include <algorithm>
#include <chrono>
#include <new>

#include "platform/base/auto_lock.h"
#include "platform/base/output_queue.h"
#include "splitter/probe_wait.h"
#include "splitter/reader_stream.h"
#include "splitter/sequential_allocator.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"

CSplitterFilter::CSplitterFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid, phr) {}

CSplitterFilter::~CSplitterFilter() {
  m_pInput.reset();
  RemoveOutputPins();
  std::atomic_store(&m_spParser, std::shared_ptr<CBaseParser>());
}

void CSplitterFilter::SetInputPin(std::unique_ptr<CSplitterInputPin> pInput) {
  CAutoLock lock(&m_csPinList);
  m_pInput = std::move(pInput);
}

void CSplitterFilter::AddKnownStreams(CBaseParser*) {}

bool CSplitterFilter::IsLeadingPin(const CSplitterOutputPin*) const { return false; }

LONGLONG CSplitterFilter::ProbeWindow() const { return 0; }

void CSplitterFilter::WaitForProbeWindow(IAsyncReader* pReader) {
  const LONGLONG cbWindow = ProbeWindow();
  if (cbWindow <= 0 || pReader == nullptr) return;
  using namespace std::chrono;
  const steady_clock::time_point start = steady_clock::now();
  CProbeWait wait(cbWindow);
  for (;;) {
    LONGLONG llTotal = 0, llAvailable = 0;
    // A length that cannot be had is probed as it is: the probe says more.
    if (FAILED(pReader->Length(&llTotal, &llAvailable))) return;
    const DWORD dwNow = static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now() - start).count());
    DWORD dwWaitMs = 0;
    if (wait.ProbeNow(llTotal, dwNow, &dwWaitMs)) return;
    Sleep(dwWaitMs);
  }
}

HRESULT CSplitterFilter::ExtendProbe(CBaseParser* pParser, IAsyncReader* pReader, HRESULT hrProbe) {
  const LONGLONG llWanted = pParser->ProbeExtension();
  if (llWanted <= 0 || pReader == nullptr) return hrProbe;
  using namespace std::chrono;
  const steady_clock::time_point start = steady_clock::now();
  CProbeWait wait(llWanted);
  CReaderStream source(pReader);
  HRESULT hrVerdict = hrProbe;
  for (;;) {
    LONGLONG llTotal = 0, llAvailable = 0;
    if (FAILED(pReader->Length(&llTotal, &llAvailable))) return hrVerdict;
    // What is there now is read at once: a header near the window's end
    // needs no wait for the rest.
    BOOL bDone = FALSE;
    const HRESULT hr = pParser->ProbeFurther(&source, std::min(llTotal, llWanted), &bDone);
    // A read that fails leaves the verdict of what was read.
    if (hr != S_OK && hr != VFW_E_TYPE_NOT_ACCEPTED) return hrVerdict;
    hrVerdict = hr;
    if (bDone) return hrVerdict;
    const DWORD dwNow = static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now() - start).count());
    DWORD dwWaitMs = 0;
    if (wait.ProbeNow(llTotal, dwNow, &dwWaitMs)) return hrVerdict;
    Sleep(dwWaitMs);
  }
}

int CSplitterFilter::GetPinCount() {
  CAutoLock lock(&m_csPinList);
  return (m_pInput ? 1 : 0) + static_cast<int>(m_outputs.size());
}

CBasePin* CSplitterFilter::GetPin(int n) {
  CAutoLock lock(&m_csPinList);
  if (n == 0 && m_pInput) return m_pInput.get();
  int i = m_pInput ? n - 1 : n;
  if (i < 0 || static_cast<size_t>(i) >= m_outputs.size()) return nullptr;
  return m_outputs[static_cast<size_t>(i)];
}

CBasePin* CSplitterFilter::ReferencePin(int n) {
  CAutoLock lock(&m_csPinList);
  CBasePin* pPin = GetPin(n);
  if (pPin) pPin->AddRef();
  return pPin;
}

CSequentialAllocator* CSplitterFilter::GetInputAllocator() { return m_pInput ? m_pInput->Allocator() : nullptr; }

std::shared_ptr<CBaseParser> CSplitterFilter::ParserForControl() const { return std::atomic_load(&m_spParser); }

std::vector<CSplitterOutputPin*> CSplitterFilter::ConnectedOutputPins() {
  std::vector<CSplitterOutputPin*> pins;
  CAutoLock lock(&m_csPinList);
  pins.reserve(m_outputs.size());
  for (CSplitterOutputPin* pPin : m_outputs) {
    if (!pPin->IsConnected()) continue;
    pPin->AddRef();
    pins.push_back(pPin);
  }
  return pins;
}

HRESULT CSplitterFilter::CompleteConnect(IPin*) {
  assert(CritCheckIn(&m_csFilter));
  // A new recording: a seek pending on the last one means nothing here,
  // nor the end of the last one's timeline.
  m_seek.Reset();
  m_timelineEnd = TimelineEnd{};
  CBaseParser* pParser = CreateParser(&m_pinFactory, &m_pInput->CurrentMediaType());
  if (pParser == nullptr) return E_OUTOFMEMORY;
  std::shared_ptr<CBaseParser> spParser(pParser);
  std::atomic_store(&m_spParser, spParser);
  m_pParser.store(pParser, std::memory_order_release);

  // A recording that has just begun (a player connects the moment the file
  // exists): its first streams are given a moment to come.
  WaitForProbeWindow(m_pInput->GetReader());
  CReaderStream source(m_pInput->GetReader());
  HRESULT hr = pParser->Probe(&source);
  // A stream met without the header its type comes from: the parser reads
  // on, and what it finds there may make the input one it takes.
  if (hr == S_OK || hr == VFW_E_TYPE_NOT_ACCEPTED) hr = ExtendProbe(pParser, m_pInput->GetReader(), hr);
  if (FAILED(hr)) return hr;  // BreakConnect follows and removes what the probe made
  m_rtDuration.store(pParser->GetDuration(), std::memory_order_release);

  // Their pins must exist before the graph is built.
  AddKnownStreams(pParser);

  CSequentialAllocator* pAlloc = GetInputAllocator();
  if (pAlloc) {
    ALLOCATOR_PROPERTIES props{};
    pAlloc->GetProperties(&props);
    pParser->GetAllocatorRequirements(&props.cbBuffer, &props.cBuffers);
    ALLOCATOR_PROPERTIES actual{};
    pAlloc->SetProperties(&props, &actual);
  }
  return hr;
}

HRESULT CSplitterFilter::BreakConnect() {
  m_pParser.store(nullptr, std::memory_order_release);
  // A control call on another thread may still hold the parser; the last
  // holder destroys it.
  std::atomic_store(&m_spParser, std::shared_ptr<CBaseParser>());
  RemoveOutputPins();
  return S_OK;
}

HRESULT CSplitterFilter::Receive(IMediaSample* pSample) {
  assert(CritCheckIn(&m_csReceive) && CritCheckOut(&m_csFilter));
  CSequentialAllocator* pAlloc = GetInputAllocator();
  CBaseParser* pParser = Parser();
  if (pAlloc == nullptr || pParser == nullptr) return E_UNEXPECTED;
  // While a seek searches the reader must stop: its bytes come from where
  // the stream is about to leave.
  if (!m_seek.AcceptsSamples()) return S_FALSE;
  HRESULT hr = CSplitterDataPath(pAlloc, pParser, this).Receive(pSample);
  if (hr != S_OK) return hr;
  // A restart made before the video header went out jumps once it has.
  LONGLONG llJump = 0;
  if (m_seek.TakeRestart(pParser->IsVideoHeaderDelivered() != FALSE, &llJump)) {
    m_pInput->JumpAfterThisSample(llJump * CShiftPullPin::kUnitsPerByte);
  }
  return S_OK;
}

HRESULT CSplitterFilter::SendBatches() {
  // A downstream filter that failed a sample stops the stream: the graph
  // hears of it (EC_ERRORABORT) instead of the pin's samples vanishing.
  HRESULT hrDownstream = S_OK;
  CAutoLock lock(&m_csPinList);
  for (CSplitterOutputPin* pPin : m_outputs) {
    pPin->SendAnyway();
    if (SUCCEEDED(hrDownstream)) hrDownstream = pPin->DownstreamFailure();
  }
  return hrDownstream;
}

bool CSplitterFilter::OutputsIdle() {
  // The queues are made and destroyed under the pin-list lock (Pause, Stop).
  CAutoLock lock(&m_csPinList);
  for (CSplitterOutputPin* pPin : m_outputs) {
    if (pPin->IsConnected() && !pPin->IsDeliveryIdle()) return false;
  }
  return true;
}

void CSplitterFilter::ResetStreaming() {
  CSequentialAllocator* pAlloc = GetInputAllocator();
  if (pAlloc) (void)pAlloc->ConsumeAll();
  CBaseParser* pParser = Parser();
  if (pParser) pParser->UpdateDeliveryModes();
}

STDMETHODIMP CSplitterFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  assert(CritCheckOut(&m_csReceive));
  if (m_State != State_Stopped) {
    m_State = State_Paused;
    return S_OK;
  }
  // The receive lock is taken before the output pins make their queues: a
  // seek's end of flush, on another thread under the receive lock, reads
  // those queues.
  CAutoLock receive(&m_csReceive);
  {
    CAutoLock pins(&m_csPinList);
    for (CSplitterOutputPin* pPin : m_outputs) {
      if (pPin->IsConnected()) pPin->Active();
    }
  }
  if (m_pInput && m_pInput->IsConnected()) m_pInput->Active();
  m_State = State_Paused;
  ResetStreaming();
  return S_OK;
}

STDMETHODIMP CSplitterFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  assert(CritCheckOut(&m_csReceive));
  // From here on a failing sample is the stop's doing: the graph stops the
  // filters downstream first, and a decoder stopped under our queue answers
  // with a failure of its own.
  m_bStopping.store(true, std::memory_order_release);
  // Only the filter lock is held here: the streaming thread may be inside
  // Receive with the receive lock and must be able to finish.
  if (m_pInput) m_pInput->Inactive();
  CAutoLock receive(&m_csReceive);
  std::vector<std::unique_ptr<COutputQueue>> queues;
  {
    CAutoLock pins(&m_csPinList);
    for (CSplitterOutputPin* pPin : m_outputs) {
      if (!pPin->IsConnected()) continue;
      std::unique_ptr<COutputQueue> queue = pPin->Deactivate();
      try {
        if (queue) queues.push_back(std::move(queue));
      } catch (const std::bad_alloc&) {
        queue.reset();  // joined here then
      }
    }
  }
  // The delivery threads are joined without the pin-list lock: a downstream
  // filter's Receive, on one of them, may ask this filter for its pins.
  queues.clear();
  ResetStreaming();
  m_State = State_Stopped;
  m_bStopping.store(false, std::memory_order_release);
  return S_OK;
}

void CSplitterFilter::Broadcast(HRESULT (CSplitterOutputPin::*pfnNotice)()) {
  for (CSplitterOutputPin* pPin : ConnectedOutputPins()) {
    (pPin->*pfnNotice)();
    pPin->Release();
  }
}

HRESULT CSplitterFilter::BeginFlush() {
  Broadcast(&CSplitterOutputPin::DeliverBeginFlush);
  return S_OK;
}

HRESULT CSplitterFilter::EndFlush() {
  assert(CritCheckIn(&m_csReceive));
  ResetStreaming();
  Broadcast(&CSplitterOutputPin::DeliverEndFlush);
  return S_OK;
}

HRESULT CSplitterFilter::EndOfStream() {
  assert(CritCheckIn(&m_csReceive));
  ResetStreaming();
  Broadcast(&CSplitterOutputPin::DeliverEndOfStream);
  return S_OK;
}

HRESULT CSplitterFilter::EndOfInput() {
  assert(CritCheckIn(&m_csReceive));
  CSequentialAllocator* pAlloc = GetInputAllocator();
  CBaseParser* pParser = Parser();
  // A seek's search stops the reader: its pending bytes are not the end.
  if (pAlloc != nullptr && pParser != nullptr && m_seek.AcceptsSamples()) {
    LONG cbPending = 0;
    const BYTE* pData = pAlloc->GetPending(&cbPending);
    LONG cbConsumed = 0;
    if (pData != nullptr && cbPending > 0 && pParser->ParseLast(pData, cbPending, &cbConsumed) == S_OK) {
      (void)SendBatches();
    }
  }
  return EndOfStream();
}

HRESULT CSplitterFilter::SetInputFinished() {
  CAutoLock lock(&m_csPinList);
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  m_pInput->SetInputFinished();
  return S_OK;
}

BOOL CSplitterFilter::AddOutputPin(CSplitterOutputPin* pPin) {
  assert(CritCheckOut(&m_csPinList) || CritCheckIn(&m_csFilter));
  CAutoLock lock(&m_csFilter);
  CAutoLock pins(&m_csPinList);
  IncrementPinVersion();
  pPin->AddOwnerReference();  // the list's, which does not hold the filter
  try {
    m_outputs.push_back(pPin);
  } catch (const std::bad_alloc&) {
    pPin->ReleaseOwnerReference();  // the only reference: destroys the pin
    return FALSE;
  }
  return TRUE;
}

void CSplitterFilter::RemoveOutputPins() {
  assert(CritCheckOut(&m_csPinList) || CritCheckIn(&m_csFilter));
  CAutoLock lock(&m_csFilter);
  CAutoLock pins(&m_csPinList);
  while (!m_outputs.empty()) {
    CSplitterOutputPin* pPin = m_outputs.front();
    m_outputs.erase(m_outputs.begin());
    IncrementPinVersion();
    IPin* pPeer = pPin->GetConnected();
    if (pPeer) {
      pPeer->Disconnect();
      pPin->Disconnect();
    }
    pPin->ReleaseOwnerReference();  // a pin held outside lives on, with its filter
  }
}

HRESULT CSplitterFilter::CFilterPinFactory::CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) {
  if (ppSink == nullptr) return E_POINTER;
  *ppSink = nullptr;
  HRESULT hr = S_OK;
  CSplitterOutputPin* pPin = new (std::nothrow) CSplitterOutputPin(m_pFilter, &hr, pName);
  if (pPin == nullptr) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pPin;
    return hr;
  }
  if (!m_pFilter->AddOutputPin(pPin)) return E_OUTOFMEMORY;
  *ppSink = pPin->GetSink();
  return S_OK;
}
