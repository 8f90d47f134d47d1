// CBaseInputPin: an input pin that receives samples pushed through
// IMemInputPin, with its allocator (the one the upstream pin notified, or a
// CMemAllocator made on request), and the flushing and run-time-error flags
// that CheckStreaming turns into the answer for each sample.
#pragma once

#include "platform/base/base_pin.h"
#include "sample_interfaces.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN

  // IMemInputPin, then CBasePin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Clears the run-time error; VFW_E_NO_ALLOCATOR without an allocator,
  // otherwise clears the flushing flag and decommits the allocator.
  HRESULT Inactive() override;
  // Decommits and releases the allocator.
  HRESULT BreakConnect() override;

  // Slot 14: whether a sample may be processed now: VFW_E_WRONG_STATE when
  // the filter is stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after
  // a run-time error, S_OK otherwise.
  virtual HRESULT CheckStreaming();

  // IMemInputPin
  // The pin's allocator with a reference; a CMemAllocator is made if none.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  // Keeps the allocator the upstream pin chose, and whether its samples are
  // read-only.
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  // No requirements of its own: E_NOTIMPL.
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  // CheckStreaming, then the sample's properties into m_SampleProps; a
  // sample carrying a type CheckMediaType refuses is a run-time error
  // (end of stream, EC_ERRORABORT, VFW_E_INVALIDMEDIATYPE).
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  // Receive for each sample in order, stopping at the first answer that is
  // not S_OK; counts the samples that were answered S_OK.
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
  // S_OK if delivering onwards may block (any connected output pin of the
  // filter whose peer can block, or no output pin at all), else S_FALSE.
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin: the flushing flag, set and cleared under the pin's lock. EndFlush
  // also clears the run-time error.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // IQualityControl: accepted and ignored.
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL IsFlushing() const { return m_bFlushing; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // the allocator in use; one reference
  BYTE m_bReadOnly = FALSE;               // samples may not be written to
  std::atomic<BOOL> m_bFlushing{FALSE};   // between BeginFlush and EndFlush
  AM_SAMPLE2_PROPERTIES m_SampleProps{};  // the last sample received; its type is owned
};
