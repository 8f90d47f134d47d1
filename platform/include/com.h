// COM essentials: IUnknown, IClassFactory, IPersist and task memory.
#pragma once

#include "guid.h"
#include "hresult.h"
#include "interface_ids.h"
#include "wintypes.h"

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppv) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;
};

struct IPersist : public IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

// Task memory: blocks that cross interfaces (media type formats, CAUUID
// arrays, strings handed to callers) are allocated and freed here.
extern "C" {
LPVOID CoTaskMemAlloc(size_t cb);
LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb);
void CoTaskMemFree(LPVOID pv);
}

// Releases an interface pointer and clears it.
template <class T>
inline void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
