/*
 * Builds the source filter, opens its one file and answers the host's questions about it. The pin
 * is made in the constructor but stays hidden until Load has opened the file, and from then on the
 * filter refuses another Load. Load, the pin count and the file queries run under m_lock, which
 * the pin shares. Counter and alignment calls are passed on to the pin's reader.
 */
#include "source/growing_file_source.h"

#include <cstring>
#include <new>

#include "platform/base/auto_lock.h"
#include "source/growing_file_source_setup.h"

CUnknown* CALLBACK CGrowingFileSource::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CGrowingFileSource* pFilter = new (std::nothrow) CGrowingFileSource(pUnk, phr);
  // The constructor never ran, so the failure is reported here. Its own failures also arrive
  // through phr, with a non-null pointer returned.
  if (pFilter == nullptr && phr) *phr = E_OUTOFMEMORY;
  return pFilter;
}

HRESULT CGrowingFileSource::Create(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_OK;
  CGrowingFileSource* pFilter = new (std::nothrow) CGrowingFileSource(nullptr, &hr);
  if (pFilter == nullptr) return E_OUTOFMEMORY;
  // Holds the object during the query. The release below then deletes it if the query failed, or
  // leaves just the caller's reference.
  pFilter->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = pFilter->NonDelegatingQueryInterface(riid, ppv);
  pFilter->NonDelegatingRelease();
  return hr;
}

CGrowingFileSource::CGrowingFileSource(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(NAME("Growing file source"), pUnk, &m_lock, *sudGrowingFileSource.clsID) {
  m_pPin.reset(new (std::nothrow) CGrowingFileSourcePin(this, &m_lock, phr, &m_file));
  // A source without its output is no source at all.
  if (!m_pPin && phr) *phr = E_OUTOFMEMORY;
}

CGrowingFileSource::~CGrowingFileSource() = default;

STDMETHODIMP CGrowingFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IQorFileSourceInfo) return GetInterface(static_cast<IQorFileSourceInfo*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CGrowingFileSource::GetSetupData() { return &sudGrowingFileSource; }

int CGrowingFileSource::GetPinCount() {
  CAutoLock lock(&m_lock);
  // The count goes from 0 to 1 when Load succeeds.
  return m_file.IsOpen() && m_pPin ? 1 : 0;
}

CBasePin* CGrowingFileSource::GetPin(int n) { return n == 0 && GetPinCount() == 1 ? m_pPin.get() : nullptr; }

STDMETHODIMP CGrowingFileSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  if (pszFileName == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_file.IsOpen()) return E_UNEXPECTED;
  if (!m_pPin) return E_OUTOFMEMORY;
  if (pmt) {
    // Copied because the pin keeps a pointer to the type, and the caller's may go away after the
    // call. If Open then fails, the pin is not pointed at this copy.
    const HRESULT hr = m_mtLoad.Set(*pmt);
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = m_file.Open(pszFileName);
  if (FAILED(hr)) return hr;
  m_fileName = pszFileName;
  m_pPin->SetLoadType(pmt ? &m_mtLoad : nullptr);
  // Tells pin enumerators created before Load that their view, with no pins, is stale.
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP CGrowingFileSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (ppszFileName == nullptr) return E_POINTER;
  *ppszFileName = nullptr;
  CAutoLock lock(&m_lock);
  if (!m_file.IsOpen()) return E_FAIL;
  // Counts the terminator: a five-character name takes six OLECHARs. The caller frees the block
  // with CoTaskMemFree.
  const size_t cb = (m_fileName.size() + 1) * sizeof(OLECHAR);
  LPOLESTR psz = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
  if (psz == nullptr) return E_OUTOFMEMORY;
  std::memcpy(psz, m_fileName.c_str(), cb);
  if (pmt) {
    CMediaType type;
    // Position 0 is the type given to Load, or the program stream if there was none.
    m_pPin->GetMediaType(0, &type);
    const HRESULT hr = CopyMediaType(pmt, &type);
    if (FAILED(hr)) {
      CoTaskMemFree(psz);
      return hr;
    }
  }
  *ppszFileName = psz;
  return S_OK;
}

STDMETHODIMP CGrowingFileSource::GetCounters(QOR_FILE_SOURCE_COUNTERS* pCounters) {
  if (pCounters == nullptr) return E_POINTER;
  // No lock is taken: the pin is set only in the constructor and the counters are atomic.
  if (!m_pPin) return E_UNEXPECTED;
  *pCounters = m_pPin->Reader().Counters();
  return S_OK;
}

STDMETHODIMP CGrowingFileSource::ResetCounters() {
  if (!m_pPin) return E_UNEXPECTED;
  m_pPin->Reader().ResetCounters();
  return S_OK;
}

STDMETHODIMP CGrowingFileSource::GetFileLength(LONGLONG* pcbLength) {
  if (pcbLength == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (!m_file.IsOpen()) return E_UNEXPECTED;
  // Asks the file itself, bypassing the reader and its query counter.
  return m_file.Size(pcbLength);
}

STDMETHODIMP CGrowingFileSource::GetFileIdentity(ULONGLONG* pullVolume, ULONGLONG* pullFile) {
  if (pullVolume == nullptr || pullFile == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (!m_file.IsOpen()) return E_UNEXPECTED;
  return m_file.Identity(pullVolume, pullFile);
}

STDMETHODIMP CGrowingFileSource::SetAlignment(LONG cbAlign) {
  CAutoLock lock(&m_lock);
  if (!m_pPin) return E_UNEXPECTED;
  if (m_pPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  return m_pPin->Reader().SetAlignment(cbAlign);
}
