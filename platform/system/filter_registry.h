// CFilterRegistry: the process-wide store behind the filter mapper. Filters
// are kept per category under an instance name (by default the text form of
// the filter's class id), as a mapper does; a registration replaces an
// earlier one under the same name whole.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/system_registry.h"
#include "setup_records.h"

class CFilterRegistry {
 public:
  static CFilterRegistry& Instance();

  // pclsidCategory NULL: the default category; szInstance NULL: the filter's
  // class id as text.
  HRESULT Register(REFCLSID filter, LPCWSTR name, const CLSID* pclsidCategory, LPCWSTR szInstance,
                   const REGFILTER2* prf2);
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is nothing to remove.
  HRESULT Unregister(REFCLSID filter, const CLSID* pclsidCategory, LPCWSTR szInstance);
  HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description);

  bool Find(REFCLSID filter, const CLSID* pclsidCategory, QorRegisteredFilter* registration) const;
  std::vector<QorRegisteredFilter> List(const CLSID* pclsidCategory) const;
  bool FindCategory(REFCLSID category, QorFilterCategory* info) const;
  std::vector<QorMapperCall> Calls() const;
  void ClearCalls();

 private:
  struct GuidLess {
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof(CLSID)) < 0; }
  };
  struct KeyLess {
    bool operator()(const std::pair<CLSID, std::wstring>& a, const std::pair<CLSID, std::wstring>& b) const {
      int order = std::memcmp(&a.first, &b.first, sizeof(CLSID));
      return order != 0 ? order < 0 : a.second < b.second;
    }
  };
  typedef std::pair<CLSID, std::wstring> Key;  // (category, instance name)

  CFilterRegistry();
  static std::wstring DefaultInstance(REFCLSID filter);
  static HRESULT CopyPins(const REGFILTER2& rf2, std::vector<QorRegisteredPin>* pins);
  void Record(QorMapperCall::Kind kind, REFCLSID filter, REFCLSID category, HRESULT result);

  mutable std::mutex m_lock;                                      // guards everything below
  std::map<Key, QorRegisteredFilter, KeyLess> m_filters;          // registrations
  std::map<CLSID, QorFilterCategory, GuidLess> m_categories;      // known categories
  std::vector<QorMapperCall> m_calls;                             // journal, oldest first
};
