#include "splitter/splitter_output_pin.h"

#include <new>

#include "platform/base/auto_lock.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_output_allocator.h"
#include "splitter/splitter_seeking.h"

namespace {

// What the pin's allocator reports; no memory is reserved for it.
constexpr LONG kReportedBuffers = 100;
constexpr LONG kReportedBufferSize = 65536;

// How a pin's delivery queue runs: always on a thread of its own (never
// asking whether the downstream pin's Receive may block), in batches of
// exactly kBatchSize unless the pin says to send sooner, and passing every
// flush on.
constexpr BOOL kQueueOnlyIfReceiveBlocks = FALSE;
constexpr BOOL kQueueOnThread = TRUE;
constexpr BOOL kExactBatches = TRUE;
constexpr bool kSkipEmptyFlushes = false;

}  // namespace

CSplitterOutputPin::CSplitterOutputPin(CSplitterFilter* pFilter, HRESULT* phr, LPCWSTR pName)
    : COwnerHold<CBaseOutputPin>(static_cast<IBaseFilter*>(pFilter), nullptr, pFilter, pFilter->GetFilterLock(),
                                 phr, pName),
      m_pSplitter(pFilter) {}

CSplitterOutputPin::~CSplitterOutputPin() {
  // Nobody outside holds the seeking object any more: it would hold the pin.
  if (m_pSeeking) m_pSeeking->ReleaseOwnerReference();
}

STDMETHODIMP CSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMediaSeeking) {
    CSplitterSeeking* pSeeking = nullptr;
    {
      CAutoLock lock(m_pLock);
      if (m_pSeeking == nullptr) {
        HRESULT hr = S_OK;
        m_pSeeking = new (std::nothrow) CSplitterSeeking(this, &hr);
        if (m_pSeeking == nullptr) {
          *ppv = nullptr;
          return E_OUTOFMEMORY;
        }
        m_pSeeking->AddOwnerReference();
        if (FAILED(hr)) {
          m_pSeeking->ReleaseOwnerReference();
          m_pSeeking = nullptr;
          *ppv = nullptr;
          return hr;
        }
      }
      pSeeking = m_pSeeking;
    }
    return pSeeking->NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSplitterOutputPin::Active() {
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  hr = S_OK;
  std::unique_ptr<COutputQueue> queue(new (std::nothrow) COutputQueue(GetConnected(), &hr, kQueueOnlyIfReceiveBlocks,
                                                                      kQueueOnThread, kBatchSize, kExactBatches,
                                                                      kBatchSize, THREAD_PRIORITY_NORMAL,
                                                                      kSkipEmptyFlushes));
  if (!queue) return E_OUTOFMEMORY;
  if (FAILED(hr)) return hr;
  m_pOutputQueue = std::move(queue);
  m_hrDownstream.store(S_OK);
  return S_OK;
}

HRESULT CSplitterOutputPin::Inactive() {
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  DropGathered();
  m_pOutputQueue.reset();  // joins the queue's thread, drops what it held
  return S_OK;
}

std::unique_ptr<COutputQueue> CSplitterOutputPin::Deactivate() {
  if (FAILED(CBaseOutputPin::Inactive())) return nullptr;
  DropGathered();
  return std::move(m_pOutputQueue);
}

HRESULT CSplitterOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  for (const auto& type : m_types) {
    if (*type == *pmt) return S_OK;
  }
  return S_FALSE;
}

HRESULT CSplitterOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (iPosition < 0 || static_cast<size_t>(iPosition) >= m_types.size()) return VFW_S_NO_MORE_ITEMS;
  *pmt = *m_types[static_cast<size_t>(iPosition)];
  return S_OK;
}

HRESULT CSplitterOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  if (pPin == nullptr || ppAlloc == nullptr) return E_POINTER;
  *ppAlloc = nullptr;
  HRESULT hr = InitAllocator(ppAlloc);
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES props{};
    hr = DecideBufferSize(*ppAlloc, &props);
  }
  if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, TRUE);
  if (FAILED(hr) && *ppAlloc) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

HRESULT CSplitterOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (pAlloc == nullptr || pProps == nullptr) return E_POINTER;
  pProps->cBuffers = kReportedBuffers;
  pProps->cbBuffer = kReportedBufferSize;
  pProps->cbAlign = 1;
  pProps->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pProps, &actual);
}

HRESULT CSplitterOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  if (ppAlloc == nullptr) return E_POINTER;
  *ppAlloc = nullptr;
  HRESULT hr = S_OK;
  CSplitterOutputAllocator* pAlloc =
      new (std::nothrow) CSplitterOutputAllocator(m_pSplitter->GetInputAllocator(), &hr);
  if (pAlloc == nullptr) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pAlloc;
    return hr;
  }
  pAlloc->NonDelegatingAddRef();
  *ppAlloc = pAlloc;
  return S_OK;
}

// A connected pin whose Active failed has no queue: the notices and samples
// meant for it are dropped, as they would be for an unconnected pin.
HRESULT CSplitterOutputPin::DeliverEndOfStream() {
  if (m_pOutputQueue) {
    QueueGathered();  // the samples before the end of stream go first
    m_pOutputQueue->EOS();
  }
  return S_OK;
}

HRESULT CSplitterOutputPin::DeliverBeginFlush() {
  if (m_pOutputQueue) m_pOutputQueue->BeginFlush();
  return S_OK;
}

HRESULT CSplitterOutputPin::DeliverEndFlush() {
  // The end of a flush comes while the streaming thread is paused; samples
  // it gathered before the flush belong to the flushed stream.
  DropGathered();
  if (m_pOutputQueue) m_pOutputQueue->EndFlush();
  m_hrDownstream.store(S_OK);
  return S_OK;
}

void CSplitterOutputPin::SendAnyway() {
  if (!m_pOutputQueue) return;
  QueueGathered();
  m_pOutputQueue->SendAnyway();
}

HRESULT CSplitterOutputPin::ReceiveBatch(IMediaSample** ppSamples, LONG cSamples) {
  LONG processed = 0;
  // The queue takes over every sample's reference, delivered or not.
  HRESULT hr = m_pOutputQueue->ReceiveMultiple(ppSamples, cSamples, &processed);
  // A stopped downstream filter is no failure: the graph stops its filters
  // downstream first, so this one is about to be stopped too. A stopped
  // filter answers that it is stopped, or that its allocator is no longer
  // committed.
  if (FAILED(hr) && hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_COMMITTED) {
    HRESULT none = S_OK;
    m_hrDownstream.compare_exchange_strong(none, hr);
  }
  return hr;
}

HRESULT CSplitterOutputPin::DeliverPayload(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) {
  if (!IsConnected()) return S_FALSE;
  if (!m_pOutputQueue) return VFW_E_NOT_COMMITTED;
  auto* pAlloc = static_cast<CSplitterOutputAllocator*>(m_pAllocator);
  HRESULT hr = m_gatherer.Gather(pAlloc, pData, cb, rtTime, bTimeValid, m_pSplitter->GetSeekBase());
  // No sample, or the queue's answer to a full batch (a failed queue keeps
  // answering its failure, so a batch it took means none came before).
  if (hr != S_OK) return hr;
  // A failure the queue answered earlier stays the answer until a flush.
  hr = m_hrDownstream.load(std::memory_order_relaxed);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CSplitterOutputPin::CPinStreamSink::Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime,
                                                    BOOL bTimeValid) {
  return m_pPin->DeliverPayload(pData, cb, rtTime, bTimeValid);
}

void CSplitterOutputPin::CPinStreamSink::MarkDiscontinuity() { m_pPin->m_gatherer.MarkDiscontinuity(); }

HRESULT CSplitterOutputPin::CPinStreamSink::AddMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::unique_ptr<CMediaType> copy(new (std::nothrow) CMediaType());
  if (!copy) return E_OUTOFMEMORY;
  if (FAILED(copy->Set(*pmt))) return E_OUTOFMEMORY;
  try {
    m_pPin->m_types.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  m_pPin->IncrementTypeVersion();
  return S_OK;
}

// Reached from the streaming state reset, which runs under the receive lock
// while Stop may hold the filter lock and wait for the streaming thread; so
// the connection type is read without the pin's lock. Connections change only
// while the filter is stopped, never under a running reset.
HRESULT CSplitterOutputPin::CPinStreamSink::GetConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (!m_pPin->IsConnected()) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_pPin->CurrentMediaType());
}
