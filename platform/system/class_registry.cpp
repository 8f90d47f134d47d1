/*
 * Keeps a mutex-guarded map from class id to server record and hands out copies, so callers can
 * use a record without holding the lock. The exported functions at the end forward to the one
 * shared instance. An entry lasts until it is replaced or unregistered.
 */
#include "platform/system/class_registry.h"

#include <limits.h>
#include <stdlib.h>

#include <string>

CClassRegistry& CClassRegistry::Instance() {
  // Never destroyed: modules may still unregister from their exit code.
  static CClassRegistry* registry = new CClassRegistry;
  return *registry;
}

HRESULT CClassRegistry::Register(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath, LPCSTR threadingModel) {
  if (modulePath == nullptr || modulePath[0] == '\0') return E_INVALIDARG;
  QorInprocServer server;
  server.clsid = clsid;
  server.name = name ? name : L"";
  // The loader opens the file later from wherever the caller then is.
  char resolved[PATH_MAX];
  // realpath fails when the file does not exist, for instance; the path is then kept as given, and
  // a relative one stays relative.
  server.modulePath = realpath(modulePath, resolved) ? resolved : modulePath;
  server.threadingModel = threadingModel ? threadingModel : "";
  std::lock_guard<std::mutex> hold(m_lock);
  // Assignment rather than insertion: registering a class id again replaces its earlier record and
  // still returns S_OK.
  m_servers[clsid] = std::move(server);
  return S_OK;
}

HRESULT CClassRegistry::Unregister(REFCLSID clsid) {
  std::lock_guard<std::mutex> hold(m_lock);
  // S_FALSE is a success code, so removing an unknown class passes a SUCCEEDED test.
  return m_servers.erase(clsid) ? S_OK : S_FALSE;
}

bool CClassRegistry::Find(REFCLSID clsid, QorInprocServer* server) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_servers.find(clsid);
  if (it == m_servers.end()) return false;
  // A null server turns the call into a plain test for presence.
  if (server) *server = it->second;
  return true;
}

std::vector<QorInprocServer> CClassRegistry::List() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<QorInprocServer> servers;
  for (const auto& entry : m_servers) servers.push_back(entry.second);
  return servers;
}

extern "C" HRESULT QorRegisterInprocServer(REFCLSID clsid, LPCWSTR name, LPCSTR modulePath,
                                           LPCSTR threadingModel) {
  return CClassRegistry::Instance().Register(clsid, name, modulePath, threadingModel);
}

extern "C" HRESULT QorUnregisterInprocServer(REFCLSID clsid) { return CClassRegistry::Instance().Unregister(clsid); }

bool QorFindInprocServer(REFCLSID clsid, QorInprocServer* server) {
  return CClassRegistry::Instance().Find(clsid, server);
}

std::vector<QorInprocServer> QorListInprocServers() { return CClassRegistry::Instance().List(); }
