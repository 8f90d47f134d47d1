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

// Class contexts of CoCreateInstance.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

extern "C" {
// Creates an object of a class: one of the system's own (the filter mapper,
// the filter graph...) or one served by a registered
// in-process server module, which is loaded on demand.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Unloads the in-process server modules whose DllCanUnloadNow has answered
// S_OK for at least dwUnloadDelay milliseconds (INFINITE: the default of ten
// minutes; 0: at once). A module's last object is released from inside the
// module's own code, which still has to return when the module's count
// reaches zero: the delay keeps the code mapped until that thread is out.
void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);
// CoFreeUnusedLibrariesEx with the default delay.
void CoFreeUnusedLibraries();
}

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
