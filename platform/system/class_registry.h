// CClassRegistry: the process-wide table of in-process servers, the part
// of a COM registry that says which module file serves a class.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/system/system_registry.h"

class CClassRegistry {
 public:
  static CClassRegistry& Instance();

  HRESULT Register(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath, LPCSTR threadingModel);
  HRESULT Unregister(REFCLSID clsid);
  bool Find(REFCLSID clsid, QorInprocServer* server) const;
  std::vector<QorInprocServer> List() const;

 private:
  struct GuidLess {
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof(CLSID)) < 0; }
  };

  CClassRegistry() = default;

  mutable std::mutex m_lock;                              // guards m_servers
  std::map<CLSID, QorInprocServer, GuidLess> m_servers;  // by class id
};
