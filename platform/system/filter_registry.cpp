/*
 * Holds the process's filter registrations and categories in memory, with a journal of the calls
 * that changed or tried to change them. A registration is stored under its category and instance
 * name, and CopyPins first turns the caller's pin descriptions into the registry's own records.
 * One mutex guards the two maps and the journal, and queries return copies, so a caller never
 * holds a pointer into them. The free functions at the end forward to the single instance.
 */
#include "platform/system/filter_registry.h"

#include "media_guids.h"

namespace {

// Register, Unregister and Find use this to read a missing category as the legacy one. The result
// may refer to the caller's own CLSID, so it is good only for the length of the call.
const CLSID& CategoryOrDefault(const CLSID* pclsidCategory) {
  return pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
}

std::wstring Wide(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(); }

// The journal is for tests and diagnostics; a runaway caller must not make
// it grow without end.
constexpr size_t kMaxCalls = 4096;

}  // namespace

CFilterRegistry& CFilterRegistry::Instance() {
  static CFilterRegistry* registry = new CFilterRegistry;  // lives until exit on purpose
  return *registry;
}

// The default category exists from the start, so FindCategory knows it before any CreateCategory
// call.
CFilterRegistry::CFilterRegistry() {
  m_categories[CLSID_LegacyAmFilterCategory] = {CLSID_LegacyAmFilterCategory, MERIT_NORMAL, L"Filters"};
}

// The instance name used when the caller gives none is the filter's CLSID as text. It is widened
// one char at a time, which suits the plain ASCII of a GUID.
std::wstring CFilterRegistry::DefaultInstance(REFCLSID filter) {
  char text[40];
  GuidToString(filter, text, sizeof(text));
  return std::wstring(text, text + std::strlen(text));
}

// Reads the pin array that dwVersion selects, rgPins for 1 and rgPins2 for 2; other versions give
// E_INVALIDARG. A NULL array is accepted when its count is 0. On failure, pins already copied stay
// in the output, so the caller must discard it, as Register does.
HRESULT CFilterRegistry::CopyPins(const REGFILTER2& rf2, std::vector<QorRegisteredPin>* pins) {
  auto copyTypes = [](UINT count, const REGPINTYPES* types, QorRegisteredPin* pin) -> HRESULT {
    if (count > 0 && types == nullptr) return E_POINTER;
    for (UINT t = 0; t < count; ++t) {
      // Type pointers are followed here and the GUIDs themselves stored; a missing one becomes
      // GUID_NULL.
      pin->mediaTypes.push_back({types[t].clsMajorType ? *types[t].clsMajorType : GUID_NULL,
                                 types[t].clsMinorType ? *types[t].clsMinorType : GUID_NULL});
    }
    return S_OK;
  };
  if (rf2.dwVersion == 1) {
    if (rf2.cPins > 0 && rf2.rgPins == nullptr) return E_POINTER;
    for (ULONG i = 0; i < rf2.cPins; ++i) {
      const REGFILTERPINS& in = rf2.rgPins[i];
      QorRegisteredPin pin;
      pin.name = Wide(in.strName);
      pin.bRendered = in.bRendered;
      pin.bOutput = in.bOutput;
      pin.bZero = in.bZero;
      pin.bMany = in.bMany;
      pin.connectsToFilter = in.clsConnectsToFilter ? *in.clsConnectsToFilter : GUID_NULL;
      pin.connectsToPin = Wide(in.strConnectsToPin);
      HRESULT hr = copyTypes(in.nMediaTypes, in.lpMediaType, &pin);
      if (FAILED(hr)) return hr;
      pins->push_back(std::move(pin));
    }
    return S_OK;
  }
  if (rf2.dwVersion == 2) {
    if (rf2.cPins2 > 0 && rf2.rgPins2 == nullptr) return E_POINTER;
    for (ULONG i = 0; i < rf2.cPins2; ++i) {
      const REGFILTERPINS2& in = rf2.rgPins2[i];
      // Version 2 descriptions carry no pin names, so the name stays as constructed. Of the
      // mediums, only their number is kept.
      QorRegisteredPin pin;
      pin.dwFlags = in.dwFlags;
      pin.cInstances = in.cInstances;
      pin.nMediums = in.nMediums;
      pin.pinCategory = in.clsPinCategory ? *in.clsPinCategory : GUID_NULL;
      HRESULT hr = copyTypes(in.nMediaTypes, in.lpMediaType, &pin);
      if (FAILED(hr)) return hr;
      pins->push_back(std::move(pin));
    }
    return S_OK;
  }
  return E_INVALIDARG;
}

// The caller must hold m_lock. When the journal is full, the oldest entry makes room: the 4097th
// call pushes out the first.
void CFilterRegistry::Record(QorMapperCall::Kind kind, REFCLSID filter, REFCLSID category, HRESULT result) {
  if (m_calls.size() >= kMaxCalls) m_calls.erase(m_calls.begin());
  m_calls.push_back({kind, filter, category, result});
}

// The record is built before the lock is taken, which keeps the copying out of the locked part. It
// enters the map only when complete, so a failed call changes no registration, yet it is
// journalled with its error.
HRESULT CFilterRegistry::Register(REFCLSID filter, LPCWSTR name, const CLSID* pclsidCategory, LPCWSTR szInstance,
                                  const REGFILTER2* prf2) {
  const CLSID& category = CategoryOrDefault(pclsidCategory);
  HRESULT hr = S_OK;
  QorRegisteredFilter registration;
  if (prf2 == nullptr) {
    hr = E_POINTER;
  } else {
    registration.clsid = filter;
    registration.category = category;
    registration.instance = szInstance ? std::wstring(szInstance) : DefaultInstance(filter);
    registration.name = Wide(name);
    registration.version = prf2->dwVersion;
    registration.merit = prf2->dwMerit;
    hr = CopyPins(*prf2, &registration.pins);
  }
  std::lock_guard<std::mutex> hold(m_lock);
  if (SUCCEEDED(hr)) {
    // The key copies the instance name first, because the move empties the registration. An entry
    // already under that key is replaced, even if it belongs to another filter.
    Key key(category, registration.instance);
    m_filters[key] = std::move(registration);
  }
  Record(QorMapperCall::kRegister, filter, category, hr);
  return hr;
}

// If filter A and then filter B were registered under the same category and instance name, the
// entry is now B's. Unregistering A under that name then gives the file-not-found error and leaves
// B in place.
HRESULT CFilterRegistry::Unregister(REFCLSID filter, const CLSID* pclsidCategory, LPCWSTR szInstance) {
  const CLSID& category = CategoryOrDefault(pclsidCategory);
  Key key(category, szInstance ? std::wstring(szInstance) : DefaultInstance(filter));
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_filters.find(key);
  HRESULT hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The instance name is only a key: it must still name this filter.
  if (it != m_filters.end() && it->second.clsid == filter) {
    m_filters.erase(it);
    hr = S_OK;
  }
  Record(QorMapperCall::kUnregister, filter, category, hr);
  return hr;
}

HRESULT CFilterRegistry::CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Creating a category again replaces its merit and description. The journal entry has no filter
  // to name, so the category's CLSID fills both places.
  m_categories[category] = {category, merit, Wide(description)};
  Record(QorMapperCall::kCreateCategory, category, category, S_OK);
  return S_OK;
}

// Looks only under the default instance name. A filter registered under a name of its own is not
// found here, but List returns it.
bool CFilterRegistry::Find(REFCLSID filter, const CLSID* pclsidCategory, QorRegisteredFilter* registration) const {
  Key key(CategoryOrDefault(pclsidCategory), DefaultInstance(filter));
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_filters.find(key);
  if (it == m_filters.end() || it->second.clsid != filter) return false;
  if (registration) *registration = it->second;
  return true;
}

std::vector<QorRegisteredFilter> CFilterRegistry::List(const CLSID* pclsidCategory) const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<QorRegisteredFilter> filters;
  for (const auto& entry : m_filters) {
    // NULL means every category here, unlike in Find, where it means the default one.
    if (pclsidCategory == nullptr || entry.first.first == *pclsidCategory) filters.push_back(entry.second);
  }
  return filters;
}

bool CFilterRegistry::FindCategory(REFCLSID category, QorFilterCategory* info) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_categories.find(category);
  if (it == m_categories.end()) return false;
  if (info) *info = it->second;
  return true;
}

std::vector<QorMapperCall> CFilterRegistry::Calls() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_calls;
}

void CFilterRegistry::ClearCalls() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_calls.clear();
}

bool QorFindRegisteredFilter(REFCLSID filter, const CLSID* category, QorRegisteredFilter* registration) {
  return CFilterRegistry::Instance().Find(filter, category, registration);
}

std::vector<QorRegisteredFilter> QorListRegisteredFilters(const CLSID* category) {
  return CFilterRegistry::Instance().List(category);
}

bool QorFindFilterCategory(REFCLSID category, QorFilterCategory* info) {
  return CFilterRegistry::Instance().FindCategory(category, info);
}

std::vector<QorMapperCall> QorMapperCalls() { return CFilterRegistry::Instance().Calls(); }

void QorClearMapperCalls() { CFilterRegistry::Instance().ClearCalls(); }
