// CClassFactory: the class object DllGetClassObject hands out for one entry
// of the module's class table. A factory is itself an object of the module
// (it counts in CBaseObject::ObjectsActive), and LockServer keeps a
// module-wide count that DllCanUnloadNow reads as well.
#pragma once

#include <atomic>

#include "com.h"
#include "platform/base/factory_template.h"
#include "platform/base/unknown.h"

class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Creates an object of the template's class. An outer unknown may only
  // ask for IUnknown. When the creation function fails, or the constructor
  // reports a failure, the object is destroyed and that result returned.
  STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

  // TRUE while some caller holds a LockServer(TRUE) of this module.
  static BOOL IsLocked() { return m_cLocked.load() > 0 ? TRUE : FALSE; }

 private:
  static std::atomic<LONG> m_cLocked;  // module-wide LockServer count

  std::atomic<LONG> m_cRef{0};               // references to this factory
  const CFactoryTemplate* const m_pTemplate;  // the class table entry served
};
