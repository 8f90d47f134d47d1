// CGrowingFileSource: "Qor Growing File Source", the module's source for a
// recording that is still being written. Load opens the file; the one output
// pin then offers it as an MPEG-2 program stream that the splitter pulls
// through IAsyncReader, whose length follows the file at every call. The
// system's own file source may report only the length the file had when it
// was loaded, which leaves the splitter nothing to follow.
//
// The reader's counters and its stated alignment are reachable through
// IQorFileSourceInfo.
#pragma once

#include <memory>
#include <string>

#include "file_source_interfaces.h"
#include "platform/base/base_filter.h"
#include "platform/base/growing_file.h"
#include "platform/base/media_type.h"
#include "source/file_source_info.h"
#include "source/growing_file_source_pin.h"

class CGrowingFileSource : public CBaseFilter, public IFileSourceFilter, public IQorFileSourceInfo {
 public:
  // The creation function of the module's class table.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  // For code that links the source: a new source's interface riid, with
  // one reference.
  static HRESULT Create(REFIID riid, void** ppv);

  CGrowingFileSource(LPUNKNOWN pUnk, HRESULT* phr);
  ~CGrowingFileSource() override;

  DECLARE_IUNKNOWN
  // CBaseFilter's interfaces, IFileSourceFilter and IQorFileSourceInfo.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  const AMOVIESETUP_FILTER* GetSetupData() override;

  // The output exists once a file is loaded.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IFileSourceFilter. One file per source: a second Load is E_UNEXPECTED.
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // IQorFileSourceInfo
  STDMETHODIMP GetCounters(QOR_FILE_SOURCE_COUNTERS* pCounters) override;
  STDMETHODIMP ResetCounters() override;
  STDMETHODIMP SetAlignment(LONG cbAlign) override;
  STDMETHODIMP GetFileLength(LONGLONG* pcbLength) override;
  STDMETHODIMP GetFileIdentity(ULONGLONG* pullVolume, ULONGLONG* pullFile) override;

 private:
  CCritSec m_lock;                // the filter's state lock, also the pin's
  CGrowingFile m_file;            // the loaded file; the pin's reader reads it
  CMediaType m_mtLoad;            // the type given to Load
  std::wstring m_fileName;        // as given to Load; empty before
  std::unique_ptr<CGrowingFileSourcePin> m_pPin;  // made with the filter; goes before the file closes
};
