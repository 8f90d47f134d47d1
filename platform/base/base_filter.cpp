/*
 * Moves a filter between stopped, paused and running, and serves its clock, its graph membership
 * and its pin lookups. A state change takes m_pLock, calls the connected pins one after another
 * and writes m_State only after that walk, so during the walk a pin still reads the old state. Run
 * stores the start time that StreamTime later subtracts from the clock. JoinFilterGraph supplies
 * the name, graph and event sink that QueryFilterInfo and NotifyEvent use afterwards. Registration
 * passes the subclass's setup data to the system's filter mapper.
 */
#include "platform/base/base_filter.h"

#include <cwchar>
#include <new>

#include "event_codes.h"
#include "media_guids.h"
#include "platform/base/auto_lock.h"
#include "platform/base/base_pin.h"
#include "platform/base/enum_pins.h"
#include "platform/base/filter_setup.h"

// pName goes only to CUnknown; m_pName stays NULL until JoinFilterGraph gives the filter a name.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// With the clock at 5,000,000 and m_tStart at 3,000,000, the result is 2,000,000. The lock keeps
// the clock from being replaced during the call and m_tStart from changing between the reading and
// the subtraction.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
  CAutoLock lock(m_pLock);
  if (m_pClock == nullptr) return VFW_E_NO_CLOCK;
  HRESULT hr = m_pClock->GetTime(&rtStream);
  if (FAILED(hr)) return hr;
  rtStream -= m_tStart;
  return S_OK;
}

LONG CBaseFilter::GetPinVersion() { return m_PinVersion.load(); }

CBasePin* CBaseFilter::ReferencePin(int n) {
  CAutoLock lock(m_pLock);
  CBasePin* pPin = GetPin(n);
  if (pPin) pPin->AddRef();
  return pPin;
}

const AMOVIESETUP_FILTER* CBaseFilter::GetSetupData() { return nullptr; }

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  if (pClsID == nullptr) return E_POINTER;
  *pClsID = m_clsid;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT hrResult = S_OK;
  // A filter that is already stopped skips the walk, so its pins get no second Inactive.
  if (m_State != State_Stopped) {
    // Every connected pin is told, even after one of them failed.
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin == nullptr || !pPin->IsConnected()) continue;
      HRESULT hr = pPin->Inactive();
      // Keeps the first failure only. The filter still ends up stopped, so a failed result from
      // Stop does not mean that it kept running.
      if (FAILED(hr) && SUCCEEDED(hrResult)) hrResult = hr;
    }
  }
  m_State = State_Stopped;
  return hrResult;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Coming from running, the pins were activated earlier, so only m_State changes.
  if (m_State == State_Stopped) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin == nullptr || !pPin->IsConnected()) continue;
      HRESULT hr = pPin->Active();
      // The first refusal ends the walk and leaves m_State at stopped; later pins are not asked.
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  // Stored before the pins are called, so a pin that asks for StreamTime inside Run already gets
  // times relative to the new start.
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    // Pause takes m_pLock again on the same thread, so the lock has to be re-entrant. On success
    // m_State is normally paused, which lets the next test go on to the pins.
    HRESULT hr = Pause();  // the subclass's, if it has its own
    if (FAILED(hr)) return hr;
  }
  // Run on a running filter only replaces m_tStart; the pins are not told the new start.
  if (m_State != State_Running) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin == nullptr || !pPin->IsConnected()) continue;
      HRESULT hr = pPin->Run(tStart);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

// Answers at once from the atomic m_State, ignoring the timeout and taking no lock, so a caller is
// not held up by a state change in progress.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (State == nullptr) return E_POINTER;
  *State = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(m_pLock);
  // The new clock is referenced before the old one is released; in the other order, setting the
  // same clock again could destroy it. NULL removes the clock.
  if (pClock) pClock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = pClock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (pClock == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pClock = m_pClock;
  // Without a clock the caller gets NULL and still S_OK, so it must test the pointer.
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  CEnumPins* pEnum = new (std::nothrow) CEnumPins(this, nullptr);
  *ppEnum = pEnum;
  if (pEnum == nullptr) return E_OUTOFMEMORY;
  // This reference belongs to the caller, who releases the enumerator.
  pEnum->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  *ppPin = nullptr;
  if (Id == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pPin = GetPin(i);
    if (pPin == nullptr) continue;
    LPWSTR pinId = nullptr;
    // A pin that cannot give its id is passed over and the search goes on.
    if (FAILED(pPin->QueryId(&pinId)) || pinId == nullptr) continue;
    bool match = std::wcscmp(pinId, Id) == 0;
    // QueryId hands out task memory, so the string is freed here, before the branch, on a match
    // and a mismatch alike.
    CoTaskMemFree(pinId);
    if (match) {
      *ppPin = pPin;
      pPin->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  pInfo->achName[0] = L'\0';
  if (m_pName) {
    // wcsncpy writes no terminator when the name fills the count, hence the explicit one below.
    // Longer names are cut to MAX_FILTER_NAME - 1 characters.
    std::wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
    pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
  }
  pInfo->pGraph = m_pGraph;
  // The caller owns this reference and must release pGraph when it is not NULL.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

// A NULL pGraph means leaving the graph: the graph and sink pointers are cleared, and the old name
// is dropped in either case. A graph without IMediaEventSink leaves m_pSink NULL, and NotifyEvent
// then returns E_NOTIMPL.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock lock(m_pLock);
  m_pGraph = pGraph;
  m_pSink = nullptr;
  if (pGraph) {
    IMediaEventSink* pSink = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))) && pSink) {
      // The graph outlives its membership; holding a reference would make a cycle.
      m_pSink = pSink;
      pSink->Release();
    }
  }
  delete[] m_pName;
  m_pName = nullptr;
  if (pName) {
    size_t length = std::wcslen(pName);
    m_pName = new (std::nothrow) WCHAR[length + 1];
    if (m_pName == nullptr) return E_OUTOFMEMORY;
    // The extra character is the terminator: a name of 2 characters copies 3.
    std::wmemcpy(m_pName, pName, length + 1);
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

namespace {

// Shared by Register and Unregister, which differ only in bRegister. The calling thread must have
// initialized COM, or CoCreateInstance fails and that error is returned.
HRESULT RegisterThroughMapper(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister) {
  if (pSetup == nullptr) return S_FALSE;
  IFilterMapper2* pMapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&pMapper));
  if (FAILED(hr)) return hr;
  hr = AMovieSetupRegisterFilter2(pSetup, pMapper, bRegister);
  pMapper->Release();
  return hr;
}

}  // namespace

STDMETHODIMP CBaseFilter::Register() { return RegisterThroughMapper(GetSetupData(), TRUE); }

STDMETHODIMP CBaseFilter::Unregister() { return RegisterThroughMapper(GetSetupData(), FALSE); }

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  // Reads the atomic sink once, so the NULL test and the call use the same pointer even if
  // JoinFilterGraph clears m_pSink in between. No lock is taken, so a streaming thread can send an
  // event while a state change holds m_pLock.
  IMediaEventSink* pSink = m_pSink;
  if (pSink == nullptr) return E_NOTIMPL;
  // The graph counts completions per renderer: tell it which filter finished.
  if (EventCode == EC_COMPLETE && EventParam2 == 0)
    EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return pSink->Notify(EventCode, EventParam1, EventParam2);
}
