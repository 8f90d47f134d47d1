/*
 * Carries out the connection handshake between two pins and keeps the state that results: the
 * peer, the agreed type and the last segment. Connect goes through AgreeMediaType and
 * TryMediaTypes to AttemptConnection, which calls the peer's ReceiveConnection, so both sides run
 * the same checks, each under its own pin's lock. Derived pins take part through the virtual steps
 * CheckConnect, CheckMediaType, SetMediaType and CompleteConnect, and BreakConnect has to undo
 * whichever of them ran. m_Connected decides whether the pin counts as connected, and it holds a
 * reference for as long as it is set.
 */
#include "platform/base/base_pin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/base/auto_lock.h"
#include "platform/base/enum_media_types.h"

namespace {

// Refusals that say nothing more than "not this type" are reported as such.
bool IsPlainRefusal(HRESULT hr) { return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED; }

// A type the caller has fully specified: nothing left to search for.
bool IsComplete(const AM_MEDIA_TYPE* pmt) {
  // The subtype is not looked at: a type with major and format types set but a null subtype still
  // counts as complete and is tried alone. A null pmt is incomplete and leads to an unrestricted
  // search.
  return pmt && pmt->majortype != GUID_NULL && pmt->formattype != GUID_NULL;
}

}  // namespace

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter) {
  if (pName) {
    size_t length = std::wcslen(pName);
    // The extra element holds the terminator: a two-character name takes three WCHARs. If
    // allocation fails the name stays null, which QueryPinInfo and QueryId treat as an empty name.
    m_pName = new (std::nothrow) WCHAR[length + 1];
    if (m_pName) {
      std::wmemcpy(m_pName, pName, length + 1);
    } else if (phr) {
      *phr = E_OUTOFMEMORY;
    }
  }
}

CBasePin::~CBasePin() {
  delete[] m_pName;
  // A pin destroyed while still connected gives its peer reference back.
  if (m_Connected) {
    // Only the reference is dropped. The derived part is already destroyed here, so a call to
    // BreakConnect would reach just the base version.
    m_Connected->Release();
    m_Connected = nullptr;
  }
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

LONG CBasePin::GetMediaTypeVersion() { return m_TypeVersion.load(); }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() {
  m_bRunTimeError = FALSE;
  return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

// A failed attempt or a disconnect does not reset m_mt, so readers must check the connection
// first, as ConnectionMediaType does.
HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  if (pmt == nullptr) return AgreeMediaType(pReceivePin, nullptr);
  HRESULT hr = S_OK;
  CMediaType wanted(*pmt, &hr);
  if (FAILED(hr)) return hr;
  return AgreeMediaType(pReceivePin, &wanted);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  // The result is final: a refused complete type does not fall back to enumeration.
  if (IsComplete(pmt)) return AttemptConnection(pReceivePin, pmt);

  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  // With m_bTryMyTypesFirst false, pass 0 compares true with false and takes the receiver's list,
  // and pass 1 takes this pin's own. Setting the flag swaps the two.
  for (int pass = 0; pass < 2; ++pass) {
    // The receiver's types first, unless this pin prefers its own.
    bool mine = (pass == 0) == m_bTryMyTypesFirst;
    IEnumMediaTypes* pEnum = nullptr;
    HRESULT hr = mine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
    // A side that cannot enumerate only loses its pass; the other list is still tried.
    if (FAILED(hr) || pEnum == nullptr) continue;
    hr = TryMediaTypes(pReceivePin, pmt, pEnum);
    pEnum->Release();
    if (SUCCEEDED(hr)) return S_OK;
    // Keep the most telling reason a search failed.
    if (!IsPlainRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
  }
  return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  HRESULT hr = pEnum->Reset();
  if (FAILED(hr)) return hr;
  HRESULT hrFailure = S_OK;
  for (;;) {
    AM_MEDIA_TYPE* pCandidate = nullptr;
    ULONG fetched = 0;
    hr = pEnum->Next(1, &pCandidate, &fetched);
    // Whatever is not exactly one type with S_OK ends the walk, enumerator errors included.
    if (hr != S_OK || fetched != 1 || pCandidate == nullptr) {
      if (pCandidate) DeleteMediaType(pCandidate);
      return hrFailure == S_OK ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
    }
    HRESULT hrCopy = S_OK;
    // The local copy lets the enumerator's type be freed at once, so no later exit has to free it.
    CMediaType candidate(*pCandidate, &hrCopy);
    DeleteMediaType(pCandidate);
    if (FAILED(hrCopy)) return hrCopy;
    if (pmt == nullptr || candidate.MatchesPartial(pmt)) {
      hr = AttemptConnection(pReceivePin, &candidate);
      if (SUCCEEDED(hr)) return hr;
      // The first telling failure is kept. If candidates fail with E_FAIL, E_OUTOFMEMORY and then
      // VFW_E_NO_ALLOCATOR, the caller gets E_OUTOFMEMORY. Between the two passes of
      // AgreeMediaType it is the later one that wins.
      if (SUCCEEDED(hrFailure) && !IsPlainRefusal(hr)) hrFailure = hr;
    }
  }
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  // Connect already holds this lock, so it must allow re-entry by the same thread.
  CAutoLock lock(m_pLock);
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    // Needed even though the first step failed: an override may have acquired something before
    // failing, such as the peer's IMemInputPin in CBaseOutputPin.
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  if (hr == S_OK) {
    // Set before the remaining steps so that overrides of SetMediaType and CompleteConnect can
    // already reach the peer through GetConnected.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
      hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return hr;
        // The receiver took the connection; undo its side as well.
        pReceivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr) || IsPlainRefusal(hr)) {
    // S_FALSE is a success code; returned unchanged, it would make callers testing SUCCEEDED
    // believe the pins are connected.
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Still null when the type was refused, since the peer is stored only after CheckMediaType
  // accepts.
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  // The peer is already released here, while DisconnectInternal calls BreakConnect before
  // releasing it. Overrides therefore cannot count on m_Connected. The result is ignored so that
  // the original failure reaches the caller.
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType type(*pmt, &hr);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(&type);
  // Tests for S_OK rather than FAILED, because S_FALSE also refuses the type.
  if (hr != S_OK) {
    BreakConnect();
    if (SUCCEEDED(hr) || IsPlainRefusal(hr)) hr = VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
  }
  m_Connected = pConnector;
  m_Connected->AddRef();
  hr = SetMediaType(&type);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // Only this side is undone; the peer keeps its own connection until its Disconnect is called
  // too.
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  CAutoLock lock(m_pLock);
  if (m_Connected == nullptr) return S_FALSE;
  HRESULT hr = BreakConnect();
  // When BreakConnect fails the pin stays connected and keeps its peer reference.
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
  if (pPin == nullptr) return E_POINTER;
  IPin* peer = m_Connected;
  *pPin = peer;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (IsConnected()) return CopyMediaType(pmt, &m_mt);
  std::memset(pmt, 0, sizeof(AM_MEDIA_TYPE));
  pmt->bFixedSizeSamples = TRUE;
  pmt->lSampleSize = 1;
  return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  // The caller owns this reference and must release pFilter.
  if (m_pFilter) m_pFilter->AddRef();
  pInfo->achName[0] = L'\0';
  if (m_pName) {
    std::wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
    // wcsncpy writes no terminator when the name fills the whole count, so a long name is cut and
    // ended here.
    pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
  }
  pInfo->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
  if (Id == nullptr) return E_POINTER;
  *Id = nullptr;
  LPCWSTR name = m_pName ? m_pName : L"";
  size_t bytes = (std::wcslen(name) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, name, bytes);
  *Id = copy;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  CMediaType type(*pmt, &hr);
  if (FAILED(hr)) return S_FALSE;
  hr = CheckMediaType(&type);
  // Success codes pass through unchanged, so S_FALSE from CheckMediaType stays a refusal.
  return FAILED(hr) ? S_FALSE : hr;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  CEnumMediaTypes* pEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  *ppEnum = pEnum;
  if (pEnum == nullptr) return E_OUTOFMEMORY;
  // This reference belongs to the caller, who releases it as AgreeMediaType does.
  pEnum->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
  CAutoLock lock(m_pLock);
  // Without a reference, the sink must stay alive until it is replaced or cleared with null.
  m_pQSink = piqc;
  return S_OK;
}
