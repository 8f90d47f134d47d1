// COwnerHold: the reference count of a COM object that lives in an owner (a
// pin in its filter's list, a seeking object in its pin) and that a client
// may hold past it, as COM allows for any interface it was given.
//
// Two kinds of reference are told apart. The owner's own one (at most one,
// AddOwnerReference / ReleaseOwnerReference) keeps the object alive but not
// the owner. Every other reference (IUnknown::AddRef) is a hold from
// outside: while there is at least one, the object holds one reference on
// its owner, so that whatever of the owner the object uses (its lock, its
// state, its members) stays valid. No cycle: the owner drops its reference
// when it lets go of the object or is destroyed, and the object drops the
// owner when its last outside reference goes, whether the owner still lists
// it or not. The object is destroyed when no reference of either kind is
// left, and it releases the owner only after it is done with itself.
//
// A client can only add an outside reference through one it holds or
// through the owner, which it then holds; so the first outside reference is
// never taken while the last one is being released on another thread
// without someone else holding the owner.
#pragma once

#include <atomic>
#include <utility>

#include "com.h"

template <class TBase>
class COwnerHold : public TBase {
 public:
  // pOwner: what the object holds while it is held from outside; borrowed
  // otherwise. The other arguments go to TBase.
  template <class... TArgs>
  explicit COwnerHold(IUnknown* pOwner, TArgs&&... args)
      : TBase(std::forward<TArgs>(args)...), m_pOwner(pOwner) {}

  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override {
    const LONG total = this->m_cRef.fetch_add(1) + 1;
    if (m_cOutside.fetch_add(1) == 0) m_pOwner->AddRef();
    return static_cast<ULONG>(total);
  }
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override {
    IUnknown* const pOwner = m_pOwner;
    const bool bLastOutside = m_cOutside.fetch_sub(1) == 1;
    const LONG total = Drop();  // may destroy this
    if (bLastOutside) pOwner->Release();
    return static_cast<ULONG>(total);
  }

  // The owner's reference: it keeps the object, not the owner.
  void AddOwnerReference() { this->m_cRef.fetch_add(1); }
  // May destroy the object.
  void ReleaseOwnerReference() { Drop(); }
  // Whether anyone but the owner holds the object now.
  bool IsHeldOutside() const { return m_cOutside.load() > 0; }

 private:
  LONG Drop() {
    const LONG total = this->m_cRef.fetch_sub(1) - 1;
    if (total == 0) {
      // A reference taken and dropped again by the destructor's own work
      // must not delete twice.
      this->m_cRef.store(1);
      delete this;
    }
    return total;
  }

  IUnknown* const m_pOwner;         // held while m_cOutside > 0, borrowed otherwise
  std::atomic<LONG> m_cOutside{0};  // references other than the owner's
};
