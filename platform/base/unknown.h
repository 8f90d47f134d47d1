// CUnknown and the non-delegating IUnknown pattern: an object answers its own
// QueryInterface/AddRef/Release through INonDelegatingUnknown, and its public
// interfaces delegate to the owner, which is the object itself or, when it is
// aggregated, the outer object. CBaseObject keeps the module's count of live
// objects, which DllCanUnloadNow reads.
#pragma once

#include <atomic>

#include "com.h"

#define NAME(x) (x)

struct INonDelegatingUnknown {
  STDMETHOD(NonDelegatingQueryInterface)(REFIID riid, void** ppv) PURE;
  STDMETHOD_(ULONG, NonDelegatingAddRef)() PURE;
  STDMETHOD_(ULONG, NonDelegatingRelease)() PURE;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR pName);
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  // Objects of this module alive now.
  static LONG ObjectsActive() { return m_cObjects.load(); }

 private:
  static std::atomic<LONG> m_cObjects;  // live objects of this module
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
  CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CUnknown() override = default;

  // The object's controlling unknown: its own non-delegating unknown, or
  // the outer object when it is aggregated.
  LPUNKNOWN GetOwner() const { return m_pUnknown; }

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

 protected:
  std::atomic<LONG> m_cRef{0};  // references; the object deletes itself at 0

 private:
  // The object's own IUnknown: forwards to the non-delegating methods. It is
  // what a standalone object's interfaces delegate to, and what an outer
  // object holds of an aggregated one.
  class CNonDelegatingUnknown : public IUnknown {
   public:
    explicit CNonDelegatingUnknown(CUnknown* object) : m_pObject(object) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      return m_pObject->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pObject->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pObject->NonDelegatingRelease(); }

   private:
    CUnknown* const m_pObject;  // the object this is part of
  };

  CNonDelegatingUnknown m_nonDelegating;  // this object's own IUnknown
  IUnknown* const m_pUnknown;             // owner; not reference-counted
};

// Hands out an interface pointer with one reference added.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The three IUnknown methods of a class's interfaces, delegating to the owner.
#define DECLARE_IUNKNOWN                                                                          \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                 \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
