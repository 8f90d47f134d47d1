/*
 * Walks a pin's media types by asking the pin for one position after another, so no list is stored
 * here. The state is the next position and the pin's type version, which is read at the start and
 * again by Reset. A new object has no references, so its creator must AddRef it, as Clone does.
 */
#include "platform/base/enum_media_types.h"

#include <new>

#include "platform/base/base_pin.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes) : m_pPin(pPin) {
  m_pPin->AddRef();
  if (pEnumMediaTypes) {
    m_Position = pEnumMediaTypes->m_Position;
    // The source's version is copied, not the pin's present one, so a clone never looks fresher
    // than the enumerator it came from.
    m_Version = pEnumMediaTypes->m_Version;
  } else {
    m_Version = m_pPin->GetMediaTypeVersion();
  }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown) {
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
  LONG remaining = m_cRef.fetch_sub(1) - 1;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

bool CEnumMediaTypes::OutOfSync() const { return m_pPin->GetMediaTypeVersion() != m_Version; }

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (ppMediaTypes == nullptr) return E_POINTER;
  if (pcFetched) {
    *pcFetched = 0;
  } else if (cMediaTypes > 1) {
    // Without pcFetched the caller could not tell how many of several entries were filled.
    return E_INVALIDARG;
  }
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cMediaTypes) {
    CMediaType type;
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) break;
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    // A failed copy leaves the position alone, so a later call asks for the same type again.
    if (copy == nullptr) break;
    m_Position++;
    ppMediaTypes[fetched++] = copy;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  if (cMediaTypes == 0) return S_OK;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Past the last position any pin could offer is as good as far past it.
  ULONG room = static_cast<ULONG>(0x7FFFFFFF - m_Position);
  m_Position += static_cast<int>(cMediaTypes < room ? cMediaTypes : room);
  // Whether the last type skipped exists tells whether enough were left.
  CMediaType type;
  // With three types and position 1, Skip(2) moves to 3 and finds a type at 2: S_OK. Skip(3) moves
  // to 4, finds none at 3 and answers S_FALSE.
  return m_pPin->GetMediaType(m_Position - 1, &type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  CEnumMediaTypes* pEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
  if (pEnum == nullptr) return E_OUTOFMEMORY;
  pEnum->AddRef();
  *ppEnum = pEnum;
  return S_OK;
}
