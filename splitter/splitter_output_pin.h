// CSplitterOutputPin: one elementary stream of the splitter. The parser
// offers its media types and hands it payloads through the embedded
// CStreamSink; each payload becomes one media sample over the input buffer
// (nothing is copied) and goes downstream through a COutputQueue on a thread
// of its own, in batches of up to 50.
//
// Unlike the platform's default pins this one counts its own references: it
// may be created while the filter runs and outlive its removal from the
// filter while downstream filters still hold it.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "parser/stream_sink.h"
#include "platform/base/base_output_pin.h"
#include "platform/base/media_type.h"
#include "platform/base/output_queue.h"

class CSplitterFilter;
class CSplitterSeeking;

class CSplitterOutputPin : public CBaseOutputPin {
 public:
  // Samples a delivery queue sends downstream in one call.
  static constexpr LONG kBatchSize = 50;

  CSplitterOutputPin(CSplitterFilter* pFilter, HRESULT* phr, LPCWSTR pName);
  ~CSplitterOutputPin() override;

  // IMediaSeeking comes from the pin's seeking object, made on first demand.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override { return CUnknown::NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override { return CUnknown::NonDelegatingRelease(); }

  HRESULT Active() override;
  HRESULT Inactive() override;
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
    HRESULT AddMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

   private:
    CSplitterOutputPin* const m_pPin;  // the pin this sink is part of
  };

  HRESULT DeliverPayload(const BYTE* pData, LONG cb, REFERENCE_TIME rtTime, BOOL bTimeValid);

  CSplitterFilter* const m_pSplitter;             // the owning filter; no reference
  CSplitterSeeking* m_pSeeking = nullptr;         // made on the first IMediaSeeking query; one reference
  CPinStreamSink m_sink{this};                    // handed to the parser
  std::unique_ptr<COutputQueue> m_pOutputQueue;   // delivery queue, from Active to Inactive
  std::vector<std::unique_ptr<CMediaType>> m_types;  // offered types, first preference first
  std::atomic<HRESULT> m_hrDownstream{S_OK};      // see DownstreamFailure; set on the streaming thread
};
