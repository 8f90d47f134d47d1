// CComRef: holds one reference on a COM interface. Copying adds a
// reference, destruction releases it, Detach hands it out. Every owned
// interface pointer of the product, the host and the tests lives in one of
// these, so that a failed step anywhere leaves nothing behind.
#pragma once

#include <utility>

#include "com.h"

template <class T>
class CComRef {
 public:
  CComRef() = default;
  // Takes over a reference the caller already holds.
  static CComRef Adopt(T* p) {
    CComRef ref;
    ref.m_p = p;
    return ref;
  }
  // Adds a reference of its own.
  static CComRef Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }
  CComRef(const CComRef& other) : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  CComRef(CComRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  CComRef& operator=(CComRef other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~CComRef() { Reset(); }

  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }
  // For out parameters: releases what is held and lends the slot.
  T** Receive() {
    Reset();
    return &m_p;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  // Asks for another interface of the same object.
  template <class U>
  HRESULT As(REFIID riid, CComRef<U>* pOther) const {
    if (m_p == nullptr) return E_POINTER;
    return m_p->QueryInterface(riid, pOther->ReceiveVoid());
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;  // one reference, or NULL
};
