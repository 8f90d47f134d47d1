// CBasePin: a pin of a CBaseFilter and the connection protocol.
//
// Connecting (the output side's Connect, holding the pin's lock): a complete
// media type is tried alone; otherwise each type the receiver enumerates and
// then each of this pin's own (GetMediaType) that matches the partial type.
// One attempt: CheckConnect, CheckMediaType (anything but S_OK refuses the
// type; S_FALSE, E_FAIL and E_INVALIDARG surface as VFW_E_TYPE_NOT_ACCEPTED),
// SetMediaType, the receiver's ReceiveConnection, CompleteConnect. After any
// failed step BreakConnect undoes what the steps did; Disconnect calls it too.
//
// References: by default a pin has no count of its own; AddRef and Release
// go to the filter, which owns the pin and deletes it. A pin that must live
// on its own (created and dropped while the filter runs) counts its own
// references by overriding both with CUnknown's:
//
//   STDMETHODIMP_(ULONG) NonDelegatingAddRef() override { return CUnknown::NonDelegatingAddRef(); }
//   STDMETHODIMP_(ULONG) NonDelegatingRelease() override { return CUnknown::NonDelegatingRelease(); }
//
// Such a pin starts with no reference and deletes itself at the last release.
#pragma once

#include <atomic>

#include "filter_interfaces.h"
#include "platform/base/base_filter.h"
#include "platform/base/crit_sec.h"
#include "platform/base/media_type.h"
#include "platform/base/unknown.h"

class CEnumMediaTypes;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
           PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN

  // IPin, IQualityControl and IUnknown.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Counted on the filter (see above).
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // Slot 4: changes when the pin's offered types change; type enumerators
  // compare it.
  virtual LONG GetMediaTypeVersion();
  // Slots 5 to 7: called by the filter's state changes for connected pins.
  virtual HRESULT Active();
  virtual HRESULT Inactive();  // clears the run-time error
  virtual HRESULT Run(REFERENCE_TIME tStart);
  // Slot 8: S_OK accepts a type; anything else refuses it.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // Slot 9: stores the connection's type.
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // Slot 10: a peer of the same direction is VFW_E_INVALID_DIRECTION.
  virtual HRESULT CheckConnect(IPin* pPin);
  // Slot 11: undoes CheckConnect and what follows; S_OK here.
  virtual HRESULT BreakConnect();
  // Slot 12: the last step of a connection; S_OK here.
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // Slot 13: the pin's own types, from position 0; anything but S_OK ends
  // the list. This pin offers none (E_UNEXPECTED).
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);

  // IPin
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  // VFW_E_NOT_STOPPED while the filter runs; S_FALSE when not connected.
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pPin) override;
  // A copy of the connection's type; unconnected, an empty type (all zero
  // but for a sample size of 1) and VFW_E_NOT_CONNECTED.
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  // The pin's name, copied into task memory.
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  // CheckMediaType, with failures reported as S_FALSE.
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  // BeginFlush and EndFlush stay pure: an input pin flushes
  // (CBaseInputPin), an output pin refuses them (CBaseOutputPin); a pin
  // derived from this class directly answers them itself.
  // Records the segment (m_tStart, m_tStop, m_dRate).
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // IQualityControl: Notify is not handled here (E_NOTIMPL); SetSink keeps
  // the sink without a reference.
  STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* piqc) override;

  BOOL IsConnected() const { return m_Connected != nullptr ? TRUE : FALSE; }
  // The peer, without an added reference; NULL when not connected.
  IPin* GetConnected() const { return m_Connected; }
  BOOL IsStopped() const { return m_pFilter->IsStopped(); }
  // The connection's type; meaningful while connected. Takes no lock.
  CMediaType& CurrentMediaType() { return m_mt; }
  LPCWSTR Name() const { return m_pName; }
  void IncrementTypeVersion() { m_TypeVersion.fetch_add(1); }
  // Whether connections may change while the filter is not stopped.
  void SetReconnectWhenActive(bool bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }
  bool CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }

 protected:
  // Connect's search over the types of both pins.
  HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
  // Tries each type of one enumerator that matches the partial type pmt.
  HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
  // One attempt with a complete type; BreakConnect after a failure.
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  // Disconnect without the state check.
  HRESULT DisconnectInternal();

  WCHAR* m_pName = nullptr;                 // the pin's name; owned
  IPin* m_Connected = nullptr;              // the peer; one reference while connected
  PIN_DIRECTION m_dir;                      // input or output
  CCritSec* m_pLock;                        // the pin's lock (usually the filter's); borrowed
  std::atomic<BOOL> m_bRunTimeError{FALSE}; // a run-time error stops streaming until Inactive/EndFlush
  bool m_bCanReconnectWhenActive = false;   // see SetReconnectWhenActive
  bool m_bTryMyTypesFirst = false;          // Connect tries this pin's types before the receiver's
  CBaseFilter* m_pFilter;                   // the owning filter; no reference
  IQualityControl* m_pQSink = nullptr;      // quality sink; no reference
  std::atomic<LONG> m_TypeVersion{1};       // see GetMediaTypeVersion
  CMediaType m_mt;                          // the connection's type
  REFERENCE_TIME m_tStart = 0;              // the last NewSegment
  REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFF;
  double m_dRate = 1.0;
};
