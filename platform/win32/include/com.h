// Windows build: IUnknown, IClassFactory, IPersist, CoCreateInstance and task
// memory come from the SDK (objbase.h); SafeRelease is ours.
#pragma once

#include "guid.h"
#include "windows_sdk.h"

// Releases an interface pointer and clears it.
template <class T>
inline void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
