/*
 * Keeps a list of named filters, joins their pins and moves them together between stopped, paused
 * and running. Pause, Run and Stop go through ForEachFilter, which asks DownstreamFirst for an
 * order worked out afresh from the present pin connections. One recursive lock covers the list and
 * the state, and it stays held while filters are called. Events take another path: Notify puts
 * them into m_events without that lock, and the waiting and reading methods take them from there,
 * so a filter can report while a state change is in progress.
 */
#include "platform/system/filter_graph.h"

#include <cwchar>
#include <new>

#include "hresult.h"
#include "platform/base/media_type.h"
#include "platform/system/filter_enumerator.h"
#include "platform/system/system_objects.h"

namespace {

// The filter's pins, one reference each.
std::vector<IPin*> PinsOf(IBaseFilter* pFilter) {
  // A filter whose pins cannot be enumerated yields an empty list, which callers treat like a
  // filter without pins. The reference that Next gives with each pin passes to the list, so the
  // caller must end with ReleaseAll.
  std::vector<IPin*> pins;
  IEnumPins* pEnum = nullptr;
  if (FAILED(pFilter->EnumPins(&pEnum)) || pEnum == nullptr) return pins;
  IPin* pPin = nullptr;
  ULONG fetched = 0;
  while (pEnum->Next(1, &pPin, &fetched) == S_OK && fetched == 1) pins.push_back(pPin);
  pEnum->Release();
  return pins;
}

void ReleaseAll(std::vector<IPin*>& pins) {
  for (IPin* pPin : pins) pPin->Release();
  pins.clear();
}

// The filter a pin belongs to, with a reference, or NULL.
IBaseFilter* FilterOf(IPin* pPin) {
  PIN_INFO info = {};
  if (FAILED(pPin->QueryPinInfo(&info))) return nullptr;
  // QueryPinInfo adds a reference to the filter it reports; it is passed on here, and the caller
  // must release it.
  return info.pFilter;
}

// A pin that fails the query matches neither direction, so ConnectDirect turns it away and
// DownstreamFirst passes over it.
bool HasDirection(IPin* pPin, PIN_DIRECTION dir) {
  PIN_DIRECTION actual;
  return SUCCEEDED(pPin->QueryDirection(&actual)) && actual == dir;
}

constexpr size_t kMaxNameLength = MAX_FILTER_NAME - 1;  // leaves room in FILTER_INFO

}  // namespace

CFilterGraph::CFilterGraph() : CUnknown(NAME("Filter graph"), nullptr) {}

// Teardown finishes each stage for the whole list before the next begins. Disconnecting one filter
// calls into the pins of its neighbours, so no filter may be released until the last connection is
// undone. The lock has to be recursive because Stop takes it again.
CFilterGraph::~CFilterGraph() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_state != State_Stopped) Stop();
  for (Entry& entry : m_filters) DisconnectAll(entry.pFilter);
  // Leave the filters without a graph before the last reference goes, so
  // that none keeps a pointer to a graph that no longer exists.
  for (Entry& entry : m_filters) entry.pFilter->JoinFilterGraph(nullptr, nullptr);
  for (Entry& entry : m_filters) entry.pFilter->Release();
  m_filters.clear();
}

STDMETHODIMP CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IFilterGraph) return GetInterface(static_cast<IFilterGraph*>(this), ppv);
  if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
  if (riid == IID_IQorGraphControl) return GetInterface(static_cast<IQorGraphControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Compares plain pointers, without asking for IUnknown. A filter is found only by the same
// IBaseFilter pointer that AddFilter was given, and OwnsPin relies on pins reporting that pointer
// too.
int CFilterGraph::IndexOf(IBaseFilter* pFilter) const {
  for (size_t i = 0; i < m_filters.size(); ++i) {
    if (m_filters[i].pFilter == pFilter) return static_cast<int>(i);
  }
  return -1;
}

bool CFilterGraph::OwnsPin(IPin* pPin) const {
  IBaseFilter* pFilter = FilterOf(pPin);
  if (pFilter == nullptr) return false;
  bool owned = IndexOf(pFilter) >= 0;
  pFilter->Release();
  return owned;
}

// A missing or empty name becomes "Filter", and a long one is cut to kMaxNameLength before the
// search. The result is free only as long as m_lock stays held, so the caller must hold it until
// the entry is stored.
std::wstring CFilterGraph::UniqueName(LPCWSTR pName, bool* pbChanged) const {
  std::wstring base = (pName && *pName) ? std::wstring(pName) : std::wstring(L"Filter");
  if (base.size() > kMaxNameLength) base.resize(kMaxNameLength);
  auto taken = [this](const std::wstring& name) {
    for (const Entry& entry : m_filters) {
      if (entry.name == name) return true;
    }
    return false;
  };
  *pbChanged = false;
  if (!taken(base)) return base;
  // "Name 0001", "Name 0002", ... cut the base so the suffix always fits.
  for (unsigned n = 1;; ++n) {
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L" %04u", n);
    // The suffix is measured each time because it can grow: " 0001" takes 5 characters, but "
    // 10000" takes 6, since %04u sets a minimum width and not a maximum.
    std::wstring candidate = base.substr(0, kMaxNameLength - std::wcslen(suffix)) + suffix;
    if (!taken(candidate)) {
      *pbChanged = true;
      return candidate;
    }
  }
}

// The filter joins the graph before it enters the list, so one that refuses leaves the list
// untouched. If the list cannot grow, the join is undone and the reference given back.
// VFW_S_DUPLICATE_NAME is a success code: the filter was added, but under a numbered name.
STDMETHODIMP CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (pFilter == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (IndexOf(pFilter) >= 0) return E_INVALIDARG;
  bool renamed = false;
  std::wstring name = UniqueName(pName, &renamed);
  pFilter->AddRef();
  HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph*>(this), name.c_str());
  if (FAILED(hr)) {
    pFilter->Release();
    return hr;
  }
  try {
    m_filters.push_back({pFilter, name});
  } catch (const std::bad_alloc&) {
    pFilter->JoinFilterGraph(nullptr, nullptr);
    pFilter->Release();
    return E_OUTOFMEMORY;
  }
  return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

// Calls Disconnect on both ends, the peer first, because each pin keeps its own record of the
// connection. Results are ignored, so one pin that fails does not stop the rest from being
// disconnected.
void CFilterGraph::DisconnectAll(IBaseFilter* pFilter) {
  std::vector<IPin*> pins = PinsOf(pFilter);
  for (IPin* pPin : pins) {
    IPin* pPeer = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer) {
      pPeer->Disconnect();
      pPeer->Release();
    }
    pPin->Disconnect();
  }
  ReleaseAll(pins);
}

// The filter is stopped and cut off from its neighbours while the list still holds its reference.
// That reference is released last, as it may be the one keeping the filter alive.
STDMETHODIMP CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (pFilter == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  int index = IndexOf(pFilter);
  if (index < 0) return VFW_E_NOT_FOUND;
  if (m_state != State_Stopped) pFilter->Stop();
  DisconnectAll(pFilter);
  pFilter->JoinFilterGraph(nullptr, nullptr);
  m_filters.erase(m_filters.begin() + index);
  pFilter->Release();
  return S_OK;
}

STDMETHODIMP CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<IBaseFilter*> filters;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const Entry& entry : m_filters) filters.push_back(entry.pFilter);
    // The enumerator takes its own references while the lock is still held; otherwise another
    // thread could remove and free a filter between the copy and the AddRef.
    CFilterEnumerator* pEnum = new (std::nothrow) CFilterEnumerator(filters);
    if (pEnum == nullptr) return E_OUTOFMEMORY;
    return pEnum->NonDelegatingQueryInterface(IID_IEnumFilters, reinterpret_cast<void**>(ppEnum));
  }
}

STDMETHODIMP CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (pName == nullptr || ppFilter == nullptr) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (const Entry& entry : m_filters) {
    if (entry.name == pName) {
      entry.pFilter->AddRef();
      *ppFilter = entry.pFilter;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// The checks run from the graph inwards: stopped state, then membership of both pins, then
// direction. Only then does the output pin start the connection, with pmt passed on as given, NULL
// included.
STDMETHODIMP CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (ppinOut == nullptr || ppinIn == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!OwnsPin(ppinOut) || !OwnsPin(ppinIn)) return VFW_E_NOT_IN_GRAPH;
  if (!HasDirection(ppinOut, PINDIR_OUTPUT) || !HasDirection(ppinIn, PINDIR_INPUT)) {
    return VFW_E_INVALID_DIRECTION;
  }
  return ppinOut->Connect(ppinIn, pmt);
}

// Connects the same two pins again with the media type they use now. That type is read before
// either end is disconnected, because a pin has it only while connected; if it cannot be read, the
// connection is left as it was.
STDMETHODIMP CFilterGraph::Reconnect(IPin* ppin) {
  if (ppin == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  IPin* pPeer = nullptr;
  HRESULT hr = ppin->ConnectedTo(&pPeer);
  if (FAILED(hr) || pPeer == nullptr) return VFW_E_NOT_CONNECTED;
  AM_MEDIA_TYPE mt = {};
  hr = ppin->ConnectionMediaType(&mt);
  if (SUCCEEDED(hr)) {
    // Either end may be passed in. The output pin is picked out because Connect has to be called
    // on it, with the input pin as its argument.
    IPin* pOut = HasDirection(ppin, PINDIR_OUTPUT) ? ppin : pPeer;
    IPin* pIn = pOut == ppin ? pPeer : ppin;
    pIn->Disconnect();
    pOut->Disconnect();
    hr = pOut->Connect(pIn, &mt);
    FreeMediaType(mt);
  }
  pPeer->Release();
  return hr;
}

STDMETHODIMP CFilterGraph::Disconnect(IPin* ppin) {
  if (ppin == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // Only the given pin is told to disconnect, whereas DisconnectAll and Reconnect call both ends.
  return ppin->Disconnect();
}

// There is no reference clock here; filters run without one.
STDMETHODIMP CFilterGraph::SetDefaultSyncSource() { return S_OK; }

// Does not take m_lock: a filter may report from its own thread while Stop holds the lock and
// waits for that thread, and the two would then block each other.
STDMETHODIMP CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  // A completion that a flush cancelled belongs to a segment that no longer
  // plays: whoever waits for EC_COMPLETE after a seek waits for the new one.
  if (EventCode == EC_QOR_COMPLETE_CANCELLED) {
    m_events.DropCompletions(EventParam2);
    return S_OK;
  }
  m_events.Record(EventCode, EventParam1, EventParam2);
  return S_OK;
}

// Builds a map of which filter feeds which, then picks filters in passes. With a source, a
// transform and a renderer added in that order as 0, 1 and 2, the first pass can take only 2, the
// second takes 1 and the third 0. The pointers returned carry no reference of their own, so m_lock
// must stay held while they are used.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() const {
  const size_t n = m_filters.size();
  // downstream[i]: indices of the filters that pin outputs of filter i feed.
  std::vector<std::vector<size_t>> downstream(n);
  for (size_t i = 0; i < n; ++i) {
    std::vector<IPin*> pins = PinsOf(m_filters[i].pFilter);
    for (IPin* pPin : pins) {
      if (!HasDirection(pPin, PINDIR_OUTPUT)) continue;
      IPin* pPeer = nullptr;
      if (FAILED(pPin->ConnectedTo(&pPeer)) || pPeer == nullptr) continue;
      IBaseFilter* pPeerFilter = FilterOf(pPeer);
      pPeer->Release();
      if (pPeerFilter == nullptr) continue;
      int j = IndexOf(pPeerFilter);
      pPeerFilter->Release();
      // A filter connected to itself is left out, since it would wait for itself and never become
      // ready.
      if (j >= 0 && static_cast<size_t>(j) != i) downstream[i].push_back(static_cast<size_t>(j));
    }
    ReleaseAll(pins);
  }
  // Repeatedly take, in the order of addition, a filter whose downstream
  // filters are all taken. A cycle (which pins should never form) is broken
  // by taking the first filter left.
  std::vector<bool> taken(n, false);
  std::vector<IBaseFilter*> order;
  while (order.size() < n) {
    bool progress = false;
    for (size_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      bool ready = true;
      for (size_t j : downstream[i]) ready = ready && taken[j];
      if (ready) {
        taken[i] = true;
        order.push_back(m_filters[i].pFilter);
        progress = true;
      }
    }
    if (!progress) {
      for (size_t i = 0; i < n; ++i) {
        if (!taken[i]) {
          taken[i] = true;
          order.push_back(m_filters[i].pFilter);
          break;
        }
      }
    }
  }
  return order;
}

// A failure does not end the loop, so the step reaches the remaining filters as well. The first
// failure outranks a success code: S_FALSE, then E_FAIL, then S_OK gives E_FAIL. Without failures,
// the first code other than S_OK is returned.
HRESULT CFilterGraph::ForEachFilter(HRESULT (*step)(IBaseFilter*)) const {
  HRESULT result = S_OK;
  for (IBaseFilter* pFilter : DownstreamFirst()) {
    HRESULT hr = step(pFilter);
    if (FAILED(hr)) {
      if (SUCCEEDED(result)) result = hr;
    } else if (hr != S_OK && result == S_OK) {
      result = hr;  // e.g. S_FALSE: a filter that has not finished cueing
    }
  }
  return result;
}

HRESULT CFilterGraph::PauseLocked() {
  HRESULT hr = ForEachFilter([](IBaseFilter* pFilter) { return pFilter->Pause(); });
  if (FAILED(hr)) {
    // A graph half paused is of no use: put every filter back to stopped.
    StopLocked();
    return hr;
  }
  m_state = State_Paused;
  return hr;
}

// The state becomes stopped even when a filter reports a failure, and that failure is still
// returned.
HRESULT CFilterGraph::StopLocked() {
  HRESULT hr = ForEachFilter([](IBaseFilter* pFilter) { return pFilter->Stop(); });
  m_state = State_Stopped;
  return hr;
}

STDMETHODIMP CFilterGraph::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return PauseLocked();
}

// A stopped graph is paused first, so filters can cue before they run. If pausing gave S_FALSE and
// running gives S_OK, the caller still receives S_FALSE. A failure to run stops the whole graph,
// not just the filter that failed.
STDMETHODIMP CFilterGraph::Run() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hrPause = S_OK;
  if (m_state == State_Stopped) {
    hrPause = PauseLocked();
    if (FAILED(hrPause)) return hrPause;
  }
  // Without a reference clock, stream time starts at 0.
  HRESULT hr = ForEachFilter([](IBaseFilter* pFilter) { return pFilter->Run(0); });
  if (FAILED(hr)) {
    StopLocked();
    return hr;
  }
  m_state = State_Running;
  return hr != S_OK ? hr : hrPause;
}

STDMETHODIMP CFilterGraph::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A running graph passes through paused, as filters expect.
  if (m_state == State_Running) ForEachFilter([](IBaseFilter* pFilter) { return pFilter->Pause(); });
  return StopLocked();
}

STDMETHODIMP CFilterGraph::GetState(FILTER_STATE* pState) {
  if (pState == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *pState = m_state;
  return S_OK;
}

// Waits without holding m_lock, so other threads can still control the graph meanwhile. Anything
// but S_OK, such as a timeout, leaves the output parameters untouched.
STDMETHODIMP CFilterGraph::WaitForEvent(LONG lEventCode, DWORD dwTimeoutMs, LONG_PTR* plParam1,
                                        LONG_PTR* plParam2) {
  CEventLog::Event event = {};
  HRESULT hr = m_events.WaitFor(lEventCode, dwTimeoutMs, &event);
  if (hr != S_OK) return hr;
  if (plParam1) *plParam1 = event.lParam1;
  if (plParam2) *plParam2 = event.lParam2;
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetEventCount(LONG* pcEvents) {
  if (pcEvents == nullptr) return E_POINTER;
  *pcEvents = m_events.Count();
  return S_OK;
}

STDMETHODIMP CFilterGraph::GetEvent(LONG iEvent, LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2) {
  CEventLog::Event event = {};
  HRESULT hr = m_events.Get(iEvent, &event);
  if (FAILED(hr)) return hr;
  if (plEventCode) *plEventCode = event.lCode;
  if (plParam1) *plParam1 = event.lParam1;
  if (plParam2) *plParam2 = event.lParam2;
  return S_OK;
}

STDMETHODIMP CFilterGraph::ClearEvents() {
  m_events.Clear();
  return S_OK;
}

// The temporary reference keeps the graph alive during the query. Releasing it leaves the caller
// as the only owner or, if the interface is not supported, destroys the graph.
STDAPI QorCreateFilterGraph(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  CFilterGraph* pGraph = new (std::nothrow) CFilterGraph();
  if (pGraph == nullptr) return E_OUTOFMEMORY;
  pGraph->NonDelegatingAddRef();
  HRESULT hr = pGraph->NonDelegatingQueryInterface(riid, ppv);
  pGraph->NonDelegatingRelease();
  return hr;
}
