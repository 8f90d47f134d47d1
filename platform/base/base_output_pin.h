// CBaseOutputPin: an output pin that pushes samples into a peer's
// IMemInputPin. Connecting asks the peer for IMemInputPin (CheckConnect) and
// settles an allocator (CompleteConnect -> DecideAllocator); Active and
// Inactive commit and decommit it.
#pragma once

#include "platform/base/base_pin.h"
#include "sample_interfaces.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  ~CBaseOutputPin() override;

  // Commits the allocator; VFW_E_NO_ALLOCATOR without one.
  HRESULT Active() override;
  // Clears the run-time error and decommits the allocator.
  HRESULT Inactive() override;
  // The base direction check, then the peer's IMemInputPin.
  HRESULT CheckConnect(IPin* pPin) override;
  // Releases the allocator (decommitted) and the peer's IMemInputPin.
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  // Slot 14: the peer's allocator if it offers one that takes our buffer
  // size, otherwise our own (InitAllocator); the peer is told the choice
  // (NotifyAllocator, not read-only).
  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
  // Slot 15: sets the allocator's properties from the peer's request.
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
  // Slot 16: a buffer from the allocator; E_NOINTERFACE without one.
  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                    REFERENCE_TIME* pEndTime, DWORD dwFlags);
  // Slot 17: the peer's Receive; VFW_E_NOT_CONNECTED when unconnected.
  virtual HRESULT Deliver(IMediaSample* pSample);
  // Slot 18: a new CMemAllocator with one reference.
  virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
  // Slots 19 to 22: the stream notices, passed to the peer.
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // IPin: an output pin receives no stream notices (E_UNEXPECTED).
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // the allocator agreed on; one reference
  IMemInputPin* m_pInputPin = nullptr;    // the peer's push interface; one reference
};
