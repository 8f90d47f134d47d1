// CFilterGraph: the graph a host builds filters into. It keeps the filters
// (one reference each; the filters keep none on the graph), connects and
// disconnects their pins, moves them all through Pause/Run/Stop with the
// downstream filters first, and records the events they report (less an
// EC_COMPLETE that its filter later cancelled with a flush).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "filter_interfaces.h"
#include "system_control_interfaces.h"
#include "platform/base/unknown.h"
#include "platform/system/event_log.h"

class CFilterGraph : public CUnknown, public IFilterGraph, public IMediaEventSink, public IQorGraphControl {
 public:
  CFilterGraph();
  // Stops the graph, disconnects every pin and releases the filters.
  ~CFilterGraph() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
  STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Reconnect(IPin* ppin) override;
  STDMETHODIMP Disconnect(IPin* ppin) override;
  STDMETHODIMP SetDefaultSyncSource() override;

  // IMediaEventSink
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

  // IQorGraphControl
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(FILTER_STATE* pState) override;
  STDMETHODIMP WaitForEvent(LONG lEventCode, DWORD dwTimeoutMs, LONG_PTR* plParam1, LONG_PTR* plParam2) override;
  STDMETHODIMP GetEventCount(LONG* pcEvents) override;
  STDMETHODIMP GetEvent(LONG iEvent, LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2) override;
  STDMETHODIMP ClearEvents() override;

 private:
  struct Entry {
    IBaseFilter* pFilter;  // one reference
    std::wstring name;     // unique within the graph
  };

  // Index of the filter in m_filters, or -1.
  int IndexOf(IBaseFilter* pFilter) const;
  // Whether the pin belongs to a filter of this graph.
  bool OwnsPin(IPin* pPin) const;
  // A name not yet used in the graph, built from the requested one.
  std::wstring UniqueName(LPCWSTR pName, bool* pbChanged) const;
  // The filters ordered so that every filter comes before those upstream of it.
  std::vector<IBaseFilter*> DownstreamFirst() const;
  // Calls the step on every filter, downstream first; the first failure.
  HRESULT ForEachFilter(HRESULT (*step)(IBaseFilter*)) const;
  HRESULT PauseLocked();
  HRESULT StopLocked();
  // Disconnects every connected pin of the filter, and its peers.
  void DisconnectAll(IBaseFilter* pFilter);

  mutable std::recursive_mutex m_lock;  // the filter list and the state
  std::vector<Entry> m_filters;         // in the order they were added
  FILTER_STATE m_state = State_Stopped; // the state last asked of the filters
  CEventLog m_events;                   // what the filters reported
};
