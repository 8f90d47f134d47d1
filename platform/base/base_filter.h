// CBaseFilter: a filter's state (stopped, paused, running) under the state
// lock the subclass hands in, its pins reached through GetPinCount/GetPin,
// its place in a graph, its events, and registration through its setup data.
//
// Default state changes walk the connected pins: Pause from stopped calls
// Active on each, Stop calls Inactive, Run calls Run (pausing first when
// stopped). The graph and its event sink are kept without references, so
// that a graph holding the filter makes no cycle.
#pragma once

#include <atomic>

#include "filter_interfaces.h"
#include "platform/base/crit_sec.h"
#include "platform/base/unknown.h"
#include "setup_records.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
  CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN

  // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup and IUnknown.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Slot 4: the stream time of the sync source (clock time minus the run's
  // start); VFW_E_NO_CLOCK without a clock.
  virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);
  // Slot 5: changes whenever the set of pins changes (IncrementPinVersion);
  // pin enumerators compare it to notice that.
  virtual LONG GetPinVersion();
  // Slots 6 and 7: the pins, without added references.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // Slot 8: registration data for IAMovieSetup; NULL here.
  virtual const AMOVIESETUP_FILTER* GetSetupData();
  // After the slots above: pin n with a reference added for the caller, or
  // NULL; what the pin enumerator hands out. Here under the state lock,
  // which keeps a pin the filter is removing from going before the
  // reference is taken; a filter that guards its pins with a lock of its
  // own overrides it, so that enumerating its pins does not wait for a state
  // change in progress (a downstream Receive during Stop).
  virtual CBasePin* ReferencePin(int n);

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;

  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  // The pin whose QueryId equals Id, with a reference; VFW_E_NOT_FOUND.
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

  // IAMovieSetup: GetSetupData through the system's filter mapper; S_FALSE
  // when the filter has no setup data.
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  // Sends an event to the graph's event sink; E_NOTIMPL outside a graph.
  // EC_COMPLETE without a second parameter names this filter there.
  HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

  void IncrementPinVersion() { m_PinVersion.fetch_add(1); }
  BOOL IsActive() const {
    FILTER_STATE s = m_State;
    return (s == State_Paused || s == State_Running) ? TRUE : FALSE;
  }
  BOOL IsStopped() const { return m_State == State_Stopped ? TRUE : FALSE; }
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }
  // The filter's state lock (the one given to the constructor).
  CCritSec* GetStateLock() const { return m_pLock; }

 protected:
  // Written under m_pLock; read without it by streaming threads.
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  IReferenceClock* m_pClock = nullptr;  // sync source; one reference
  REFERENCE_TIME m_tStart = 0;          // stream time 0 on the clock, from Run
  CLSID m_clsid;                        // what GetClassID reports
  CCritSec* m_pLock;                    // the state lock; borrowed from the subclass
  WCHAR* m_pName = nullptr;             // name in the graph; owned
  IFilterGraph* m_pGraph = nullptr;     // the graph; no reference (it holds us)
  std::atomic<IMediaEventSink*> m_pSink{nullptr};  // the graph's event sink; no reference
  std::atomic<LONG> m_PinVersion{1};    // see GetPinVersion
};
