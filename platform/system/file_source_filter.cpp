/*
 * Opens one file and offers it through a single output pin, whose reader also answers the counter
 * and alignment calls. The pin is made with the filter but stays hidden until Load has opened the
 * file. Loading, pin queries and the forwarded calls all take the filter's one lock.
 */
#include "platform/system/file_source_filter.h"

#include <cstring>
#include <new>

#include "media_guids.h"
#include "platform/base/auto_lock.h"
#include "platform/system/system_objects.h"

CFileSourceFilter::CFileSourceFilter(HRESULT* phr)
    : CBaseFilter(NAME("File source"), nullptr, &m_lock, CLSID_AsyncReader) {
  // The pin gets the addresses of the filter's lock and file, so it must not outlive them. If the
  // allocation fails, m_pPin stays null, which the methods below test for.
  m_pPin = new (std::nothrow) CFileSourcePin(this, &m_lock, phr, &m_file, nullptr);
  if (m_pPin == nullptr && phr) *phr = E_OUTOFMEMORY;
}

CFileSourceFilter::~CFileSourceFilter() {
  // The pin's reader thread reads the file: end it before the file closes.
  delete m_pPin;
}

STDMETHODIMP CFileSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IQorFileSourceInfo) return GetInterface(static_cast<IQorFileSourceInfo*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CFileSourceFilter::GetPinCount() {
  CAutoLock lock(&m_lock);
  return m_file.IsOpen() && m_pPin ? 1 : 0;
}

CBasePin* CFileSourceFilter::GetPin(int n) { return n == 0 && GetPinCount() == 1 ? m_pPin : nullptr; }

STDMETHODIMP CFileSourceFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  if (pszFileName == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  // Tested before anything is changed, so a refused second Load leaves the first file, name and
  // type as they were.
  if (m_file.IsOpen()) return E_UNEXPECTED;
  if (m_pPin == nullptr) return E_OUTOFMEMORY;
  if (pmt) {
    // The type is copied before the file is opened. If the open then fails, the copy remains but
    // m_bHasLoadType is still false, so a later Load without a type ignores it.
    HRESULT hr = m_mtLoad.Set(*pmt);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = m_file.Open(pszFileName);
  if (FAILED(hr)) return hr;
  m_fileName = pszFileName;
  m_bHasLoadType = pmt != nullptr;
  m_pPin->SetLoadType(m_bHasLoadType ? &m_mtLoad : nullptr);
  // The visible pin count has just gone from 0 to 1; the new version lets existing pin enumerators
  // notice.
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (ppszFileName == nullptr) return E_POINTER;
  *ppszFileName = nullptr;
  CAutoLock lock(&m_lock);
  if (!m_file.IsOpen()) return E_FAIL;
  // Room for the terminator is included: a name of 5 characters takes 6 OLECHARs.
  size_t cb = (m_fileName.size() + 1) * sizeof(OLECHAR);
  LPOLESTR psz = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
  if (psz == nullptr) return E_OUTOFMEMORY;
  std::memcpy(psz, m_fileName.c_str(), cb);
  if (pmt) {
    CMediaType type;
    m_pPin->GetMediaType(0, &type);
    HRESULT hr = CopyMediaType(pmt, &type);
    if (FAILED(hr)) {
      // The caller's pointer is set only after the type copy succeeds, so on this path it stays
      // null and the string must be freed here.
      CoTaskMemFree(psz);
      return hr;
    }
  }
  *ppszFileName = psz;
  return S_OK;
}

STDMETHODIMP CFileSourceFilter::GetCounters(QOR_FILE_SOURCE_COUNTERS* pCounters) {
  CAutoLock lock(&m_lock);
  if (m_pPin == nullptr) return E_UNEXPECTED;
  return m_pPin->Reader().GetCounters(pCounters);
}

STDMETHODIMP CFileSourceFilter::ResetCounters() {
  CAutoLock lock(&m_lock);
  if (m_pPin == nullptr) return E_UNEXPECTED;
  return m_pPin->Reader().ResetCounters();
}

STDMETHODIMP CFileSourceFilter::SetAlignment(LONG cbAlign) {
  CAutoLock lock(&m_lock);
  if (m_pPin == nullptr) return E_UNEXPECTED;
  // A connected pin may already rely on the stated alignment, so it can change only while
  // disconnected.
  if (m_pPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  return m_pPin->Reader().SetAlignment(cbAlign);
}

STDAPI QorCreateFileSource(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_OK;
  CFileSourceFilter* pFilter = new (std::nothrow) CFileSourceFilter(&hr);
  if (pFilter == nullptr) return E_OUTOFMEMORY;
  // This temporary reference keeps the filter alive during the query. Releasing it leaves the
  // caller's reference on success, and destroys the filter if construction or the query failed.
  pFilter->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = pFilter->NonDelegatingQueryInterface(riid, ppv);
  pFilter->NonDelegatingRelease();
  return hr;
}
