// The process-wide registry of the run-time system, as hosts and tests see
// it: the in-process servers (class id -> module file), the filters the
// mapper knows, and the modules loaded to serve classes. Registration code
// in a module writes through QorRegisterInprocServer and
// QorUnregisterInprocServer (module_services.h, which a module sees);
// everything here is safe to call from any thread.
#pragma once

#include <string>
#include <vector>

#include "guid.h"
#include "hresult.h"
#include "module_services.h"
#include "wintypes.h"

extern "C" {

// TRUE once the module called DisableThreadLibraryCalls.
BOOL QorThreadLibraryCallsDisabled(HMODULE hModule);
}

// One in-process server entry.
struct QorInprocServer {
  CLSID clsid;                 // the class served
  std::wstring name;           // the class's name
  std::string modulePath;      // absolute path of the module file
  std::string threadingModel;  // "Both", "Apartment", "Free"...
};

// The entry of clsid, if any.
bool QorFindInprocServer(REFCLSID clsid, QorInprocServer* server);
// Every entry, in class id order.
std::vector<QorInprocServer> QorListInprocServers();

// A pin of a registered filter, as the mapper stored it. Version 1 records
// fill the names and booleans, version 2 records the flags, instance count
// and category; the other fields keep their defaults.
struct QorRegisteredPin {
  std::wstring name;
  BOOL bRendered = FALSE;
  BOOL bOutput = FALSE;
  BOOL bZero = FALSE;
  BOOL bMany = FALSE;
  CLSID connectsToFilter = GUID_NULL;
  std::wstring connectsToPin;
  DWORD dwFlags = 0;
  UINT cInstances = 0;
  UINT nMediums = 0;
  CLSID pinCategory = GUID_NULL;
  struct MediaType {
    CLSID majorType;  // GUID_NULL where the record had no pointer
    CLSID subType;
  };
  std::vector<MediaType> mediaTypes;
};

// A filter registered in a category through IFilterMapper2.
struct QorRegisteredFilter {
  CLSID clsid;            // the filter's class
  CLSID category;         // the category it was registered in
  std::wstring instance;  // the instance name within the category
  std::wstring name;      // its friendly name
  DWORD version;          // REGFILTER2 version it was registered with
  DWORD merit;
  std::vector<QorRegisteredPin> pins;
};

// A filter category created through IFilterMapper2::CreateCategory (the
// default category exists from the start).
struct QorFilterCategory {
  CLSID clsid;
  DWORD merit;
  std::wstring description;
};

// The registration of filter in category (NULL: the default filter
// category), under its default instance name, if any.
bool QorFindRegisteredFilter(REFCLSID filter, const CLSID* category, QorRegisteredFilter* registration);
// Every registration, in every category or (category not NULL) in one.
std::vector<QorRegisteredFilter> QorListRegisteredFilters(const CLSID* category);
bool QorFindFilterCategory(REFCLSID category, QorFilterCategory* info);

// Every call the mapper received that changed (or tried to change) its
// contents, oldest first, so that tests can see the order in which
// registration code works.
struct QorMapperCall {
  enum Kind { kRegister, kUnregister, kCreateCategory } kind;
  CLSID filter;    // the filter (the category for kCreateCategory)
  CLSID category;  // the category the call named, resolved to the default
  HRESULT result;  // what the call returned
};
std::vector<QorMapperCall> QorMapperCalls();
void QorClearMapperCalls();

// The module files loaded now to serve classes (by CoCreateInstance), as
// absolute paths.
std::vector<std::string> QorListLoadedServerModules();
bool QorIsServerModuleLoaded(LPCSTR modulePath);
