// CSplitterOutputPin: one elementary stream of the splitter. The parser
// offers its media types and hands it payloads through the embedded
// CStreamSink; each payload becomes one media sample over the input buffer
// (nothing is copied; stamped and gathered by CSampleGatherer) and goes
// downstream through a COutputQueue on a thread of its own, in batches of up
// to 50.
//
// Lifetime. Unlike the platform's default pins, which count on their
// filter, this one counts its own references (COwnerHold): it may be created
// while the filter runs and outlive its removal from the filter while
// downstream filters or a host still hold it. The filter's list holds the
// pin with the owner's reference (AddOwnerReference when listed,
// ReleaseOwnerReference when removed or when the filter is destroyed), which
// does not hold the filter. Every other reference is a hold from outside: a
// downstream peer, a host that kept the pin from EnumPins, an enumerator of
// its types, the pin's own seeking object while a host holds that. While
// there is any, the pin holds one reference on its filter, so that the
// filter pointer, the filter lock (the pin's lock) and the filter state that
// CBasePin uses stay valid whatever order the host releases things in. The
// last outside release lets go of the filter, listed or not; the pin itself
// goes when neither the list nor anyone outside holds it.
//
// The seeking object is made on the first query for IMediaSeeking and lives
// as long as the pin, one per pin: the pin holds it with the owner's
// reference, and a host holding its IMediaSeeking holds the pin in turn (see
// CSplitterSeeking). A pin the filter no longer lists does not seek.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "parser/stream_sink.h"
#include "platform/base/base_output_pin.h"
#include "platform/base/media_type.h"
#include "platform/base/output_queue.h"
#include "platform/base/owner_hold.h"
#include "splitter/sample_gatherer.h"

class CSplitterFilter;
class CSplitterSeeking;

class CSplitterOutputPin : public COwnerHold<CBaseOutputPin>, private CSampleGatherer::CBatchReceiver {
 public:
  // Samples a delivery queue sends downstream in one call: a full batch of
  // the gatherer's.
  static constexpr LONG kBatchSize = CSampleGatherer::kBatchSize;

  CSplitterOutputPin(CSplitterFilter* pFilter, HRESULT* phr, LPCWSTR pName);
  ~CSplitterOutputPin() override;

  // IMediaSeeking comes from the pin's seeking object, made on first demand.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Active() override;
  // Deactivate, then the queue goes (its thread joined).
  HRESULT Inactive() override;
  // The first half of Inactive: the allocator is decommitted, the gathered
  // samples dropped, and the queue handed to the caller, who destroys it
  // (joining its thread) once it holds no lock a downstream filter may need
  // from its Receive. Empty without a queue or when the base refuses.
  std::unique_ptr<COutputQueue> Deactivate();
  // S_OK only for one of the offered types, compared whole.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // The offered types in the order the parser added them.
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  // Always the pin's own allocator, whose samples point into the input.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
  // Stream notices go through the queue, after the samples already queued.
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;

  // Hands the queue's partial batch to its thread.
  void SendAnyway();
  // Whether the queue has delivered all it was handed and is not delivering
  // now; true without a queue. Call under the filter's pin-list lock, which
  // Pause and Stop hold while they make and take away the queues.
  bool IsDeliveryIdle() const { return !m_pOutputQueue || m_pOutputQueue->IsIdle(); }
  // The first failure the downstream pin answered since the pin became
  // active or last ended a flush; S_OK while there is none.
  HRESULT DownstreamFailure() const { return m_hrDownstream.load(std::memory_order_relaxed); }
  // What the parser talks to; owned by the pin.
  CStreamSink* GetSink() { return &m_sink; }
  CSplitterFilter* Filter() const { return m_pSplitter; }

 private:
  // The parser's view of the pin.
  class CPinStreamSink : public CStreamSink {
   public:
    explicit CPinStreamSink(CSplitterOutputPin* pPin) : m_pPin(pPin) {}
    HRESULT Deliver(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid) override;
    void MarkDiscontinuity() override;
    HRESULT AddMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

   private:
    CSplitterOutputPin* const m_pPin;  // the pin this sink is part of
  };

  HRESULT DeliverPayload(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid);
  // The gatherer's batch goes to the queue in one call; a failure the queue
  // answers is noted.
  HRESULT ReceiveBatch(IMediaSample** ppSamples, LONG cSamples) override;
  // Hands the samples gathered on the streaming thread to the queue.
  HRESULT QueueGathered() { return m_gatherer.Send(); }
  // Releases gathered samples undelivered; only while nothing streams.
  void DropGathered() { m_gatherer.Drop(); }

  CSplitterFilter* const m_pSplitter;             // the owning filter; no reference
  CSplitterSeeking* m_pSeeking = nullptr;         // made on the first IMediaSeeking query; the owner's reference
  CPinStreamSink m_sink{this};                    // handed to the parser
  std::unique_ptr<COutputQueue> m_pOutputQueue;   // delivery queue, from Active to Inactive
  std::vector<std::unique_ptr<CMediaType>> m_types;  // offered types, first preference first
  std::atomic<HRESULT> m_hrDownstream{S_OK};      // see DownstreamFailure; set on the streaming thread
  // Samples made during the parse of one input buffer, queued together at
  // its end (or when a batch is full), and the discontinuity the parser
  // marked for the next one. Touched only by the streaming thread, or while
  // stopped.
  CSampleGatherer m_gatherer{this};
};
