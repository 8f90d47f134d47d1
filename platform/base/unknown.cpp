/*
 * Implements the reference counting and identity of COM objects, plus a module-wide count raised
 * and lowered by CBaseObject's constructor and destructor. The count starts at 0, so a creator
 * must take a reference before any release.
 */
#include "platform/base/unknown.h"

std::atomic<LONG> CBaseObject::m_cObjects{0};

CBaseObject::CBaseObject(LPCTSTR) { m_cObjects.fetch_add(1); }

CBaseObject::~CBaseObject() { m_cObjects.fetch_sub(1); }

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_nonDelegating(this), m_pUnknown(pUnk ? pUnk : &m_nonDelegating) {}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown) {
    // Not the owner: an aggregating outer object needs the pointer whose AddRef reaches this
    // object's own count.
    return GetInterface(&m_nonDelegating, ppv);
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG remaining = m_cRef.fetch_sub(1) - 1;
  if (remaining == 0) {
    // Guard against a release from inside the destructor deleting twice.
    m_cRef.store(1);
    delete this;
    return 0;
  }
  // Only the deleting path above answers 0.
  return static_cast<ULONG>(remaining > 1 ? remaining : 1);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}
