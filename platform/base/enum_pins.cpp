#include "platform/base/enum_pins.h"

#include <new>

#include "platform/base/auto_lock.h"
#include "platform/base/base_filter.h"
#include "platform/base/base_pin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins) : m_pFilter(pFilter) {
  m_pFilter->AddRef();
  if (pEnumPins) {
    // A clone takes count and version along with the position, since an index only has meaning
    // against the pin list it was counted on.
    m_Position = pEnumPins->m_Position;
    m_PinCount = pEnumPins->m_PinCount;
    m_Version = pEnumPins->m_Version;
  } else {
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
  }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IEnumPins || riid == IID_IUnknown) {
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  // The new count is kept in a local, because the member may not be read after delete this.
  LONG remaining = m_cRef.fetch_sub(1) - 1;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

bool CEnumPins::OutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (ppPins == nullptr) return E_POINTER;
  if (pcFetched) {
    *pcFetched = 0;
  } else if (cPins > 1) {
    return E_INVALIDARG;
  }
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // The filter takes the reference under the lock that guards its pins, so
  // that a pin it is removing cannot go before the reference is taken.
  ULONG fetched = 0;
  while (fetched < cPins && m_Position < m_PinCount) {
    CBasePin* pPin = m_pFilter->ReferencePin(m_Position++);
    if (pPin == nullptr) break;  // the filter lost pins without saying so
    ppPins[fetched++] = pPin;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // With 4 pins and position 2, left is 2: Skip(2) moves to 4 with S_OK, while Skip(3) also stops
  // at 4 but answers S_FALSE.
  ULONG left = static_cast<ULONG>(m_PinCount - m_Position);
  if (cPins > left) {
    m_Position = m_PinCount;
    return S_FALSE;
  }
  m_Position += static_cast<int>(cPins);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  m_Position = 0;
  // Count and version are renewed together: a new version with the old count would make Next stop
  // at the wrong place.
  m_PinCount = m_pFilter->GetPinCount();
  m_Version = m_pFilter->GetPinVersion();
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  CEnumPins* pEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
  if (pEnum == nullptr) return E_OUTOFMEMORY;
  pEnum->AddRef();
  *ppEnum = pEnum;
  return S_OK;
}
