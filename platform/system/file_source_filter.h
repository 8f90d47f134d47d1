// CFileSourceFilter: the asynchronous file source. Load opens a file, which
// another process may still be writing; the one output pin then offers the
// file as a byte stream that the downstream pin pulls through IAsyncReader.
// The reader's counters are readable through IQorFileSourceInfo.
#pragma once

#include <string>

#include "file_source_interfaces.h"
#include "system_control_interfaces.h"
#include "platform/base/base_filter.h"
#include "platform/base/media_type.h"
#include "platform/system/file_source_pin.h"
#include "platform/system/growing_file.h"

class CFileSourceFilter : public CBaseFilter, public IFileSourceFilter, public IQorFileSourceInfo {
 public:
  explicit CFileSourceFilter(HRESULT* phr);
  ~CFileSourceFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The output exists once a file is loaded.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IFileSourceFilter. A second Load is E_UNEXPECTED.
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // IQorFileSourceInfo
  STDMETHODIMP GetCounters(QOR_FILE_SOURCE_COUNTERS* pCounters) override;
  STDMETHODIMP ResetCounters() override;
  STDMETHODIMP SetAlignment(LONG cbAlign) override;

 private:
  CCritSec m_lock;                // the filter's state lock, also the pin's
  CGrowingFile m_file;            // the loaded file
  CMediaType m_mtLoad;            // the type given to Load
  bool m_bHasLoadType = false;    // whether Load gave one
  std::wstring m_fileName;        // as given to Load; empty before
  CFileSourcePin* m_pPin = nullptr;  // owned; reads m_file and m_mtLoad
};
