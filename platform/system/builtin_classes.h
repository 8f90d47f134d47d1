// The classes the system itself serves through CoCreateInstance, before any
// registered in-process server is consulted.
#pragma once

#include "com.h"

// Creates an object of the class and returns the requested interface with
// one reference. Built-in objects cannot be aggregated.
typedef HRESULT (*QorBuiltinCreateFunction)(REFIID riid, void** ppv);

struct QorBuiltinClass {
  const CLSID* clsid;
  QorBuiltinCreateFunction create;
};

// The built-in class of clsid, or NULL.
const QorBuiltinClass* QorFindBuiltinClass(REFCLSID clsid);
