#include "timeshift/timeshift_filter.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "ifo/stream_info_loader.h"
#include "ifo/stream_kind.h"
#include "parser/mpeg_ps_parser.h"
#include "parser/pin_names.h"
#include "platform/base/auto_lock.h"
#include "splitter/sequential_allocator.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "timeshift/timeshift_setup.h"

namespace {

// What an AC-3 stream made without data is described as.
constexpr BYTE kKnownAc3Channels = 6;
constexpr BYTE kKnownAc3RateKHz = 48;

}  // namespace

// An object whose constructor failed is still returned; the error travels only in *phr, which the
// caller has to check.
CUnknown* CALLBACK CTimeshiftFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CTimeshiftFilter* pFilter = new (std::nothrow) CTimeshiftFilter(nullptr, pUnk, phr);
  if (pFilter == nullptr && phr) *phr = E_OUTOFMEMORY;
  return pFilter;
}

CTimeshiftFilter::CTimeshiftFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CSplitterFilter(pName, pUnk, *sudTimeshiftFilter.clsID, phr) {
  InitStreamInfoTable(&m_streamInfo);
  std::unique_ptr<CSplitterInputPin> pInput(new (std::nothrow) CSplitterInputPin(this, phr));
  // A filter without its input pin is no filter at all.
  if (!pInput && phr) *phr = E_OUTOFMEMORY;
  SetInputPin(std::move(pInput));
}

void CTimeshiftFilter::AddKnownStreams(CBaseParser* pParser) {
  LONG cSubpictures = 0;
  BYTE bAc3 = 0;
  BYTE bLpcm = 0;
  {
    // The three values are copied under the lock and the streams are added after it is released,
    // so the table's lock is not held while the parser does its work.
    CAutoLock lock(&m_csStreamInfo);
    cSubpictures = m_streamInfo.subpictureCount;
    bAc3 = m_streamInfo.hasAc3;
    bLpcm = m_streamInfo.hasLpcm;
  }
  // The count serves only as a yes or no: three subpicture streams in the table lead to one call,
  // just as one does.
  if (cSubpictures > 0) pParser->AddPrivateStream(KIND_SUBPICTURE, 0, 0);
  if (bAc3 != 0) pParser->AddPrivateStream(KIND_AC3, kKnownAc3Channels, kKnownAc3RateKHz);
  if (bLpcm != 0) pParser->AddPrivateStream(KIND_LPCM, 0, 0);
}

bool CTimeshiftFilter::IsLeadingPin(const CSplitterOutputPin* pPin) const {
  // The match is on the exact pin name, so renaming the video pin's constant moves this role with
  // it, but a pin named otherwise never leads.
  return std::wcscmp(pPin->Name(), kPinNameVideo) == 0;
}

STDMETHODIMP CTimeshiftFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_ITimeshiftControl) return GetInterface(static_cast<ITimeshiftControl*>(this), ppv);
  if (riid == IID_ITimeshiftInfo) return GetInterface(static_cast<ITimeshiftInfo*>(this), ppv);
  if (riid == IID_ITimeshiftRecording) return GetInterface(static_cast<ITimeshiftRecording*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CSplitterFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CTimeshiftFilter::GetSetupData() { return &sudTimeshiftFilter; }

HRESULT CTimeshiftFilter::CheckInputType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED would take a
  // refused type for an accepted one.
  if (pmt->majortype != MEDIATYPE_Stream) return S_FALSE;
  // GUID_NULL is let through because a source may offer a byte stream without saying what it
  // contains.
  if (pmt->subtype != MEDIASUBTYPE_MPEG2_PROGRAM && pmt->subtype != GUID_NULL) return S_FALSE;
  return S_OK;
}

CBaseParser* CTimeshiftFilter::CreateParser(CPinFactory* pFactory, const CMediaType*) {
  // NULL when memory runs out; the caller must check before using the parser.
  return new (std::nothrow) CMpegPsParser(pFactory);
}

STDMETHODIMP CTimeshiftFilter::GetPages(CAUUID* pPages) {
  if (pPages == nullptr) return E_POINTER;
  pPages->cElems = 1;
  // The array must come from the COM task allocator, since by COM's rules the caller frees it with
  // CoTaskMemFree.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pPages->pElems == nullptr) return E_OUTOFMEMORY;
  pPages->pElems[0] = CLSID_TimeshiftPropertyPage;
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::LoadStreamInfo(const char* pszIfoPath) {
  // The file is read into a copy, so that the table is never seen half
  // loaded and a failed load leaves it as it was.
  std::unique_ptr<StreamInfoTable> table(new (std::nothrow) StreamInfoTable);
  if (!table) {
    // No load took place: a host asking afterwards must not read the
    // status of an earlier one.
    CAutoLock lock(&m_csStreamInfo);
    // The table itself stays untouched; only the status changes. The -1 says that no chain was
    // described.
    m_streamInfoStatus = TIMESHIFT_STREAM_INFO_STATUS{E_OUTOFMEMORY, 0, m_lProgramChain.load(), FALSE, -1,
                                                      TIMESHIFT_CHAIN_READ};
    return S_OK;
  }
  {
    // The lock covers only the copying, not the file access that follows, so other callers are not
    // held up by a slow disk.
    CAutoLock lock(&m_csStreamInfo);
    *table = m_streamInfo;
  }
  StreamInfoLoadReport report;
  // The index is read once, so the load and its status speak of the same chain even if
  // SetProgramChain is called meanwhile.
  const LONG lChain = m_lProgramChain.load();
  ::LoadStreamInfo(pszIfoPath, table.get(), lChain, &report);
  TIMESHIFT_STREAM_INFO_STATUS status{};
  const bool bEmptyPath = pszIfoPath == nullptr || pszIfoPath[0] == '\0';
  // A null or empty path gives S_FALSE, a named file that could not be read gives E_FAIL. This
  // goes into the status only, as the method returns S_OK either way.
  status.hrLoad = report.fileRead ? S_OK : bEmptyPath ? S_FALSE : E_FAIL;
  status.cChains = report.chainCount;
  status.lRequested = lChain;
  // Chains count from 0: with two chains, a request for 1 is found and a request for 2 or -1 is
  // not.
  status.bRequestedFound = lChain >= 0 && lChain < report.chainCount ? TRUE : FALSE;
  status.lDescribed = report.described;
  status.lDescribedState = report.describedPresence == CHAIN_OUTSIDE_TABLE ? TIMESHIFT_CHAIN_POINTER_PAST_END
                           : report.describedPresence == CHAIN_CUT_OFF     ? TIMESHIFT_CHAIN_CUT_OFF
                                                                           : TIMESHIFT_CHAIN_READ;
  // Table and status are replaced under one lock, so no reader sees the new table while the status
  // is still that of the load before. Of two overlapping loads, the one that gets here last wins.
  CAutoLock lock(&m_csStreamInfo);
  m_streamInfo = *table;
  m_streamInfoStatus = status;
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::SetSubstream(LONG kind, LONG substreamId) {
  // The shared pointer keeps the parser alive until this call ends, even if the filter drops it in
  // the meantime.
  std::shared_ptr<CBaseParser> parser = ParserForControl();
  // Higher bits are cut off, so 0x180 selects the same sub-stream as 0x80.
  if (parser) parser->SelectSubstream(kind, static_cast<BYTE>(substreamId & 0xFF));
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetStreamInfo(StreamInfoTable* pTable) {
  if (pTable == nullptr) return E_POINTER;
  CAutoLock lock(&m_csStreamInfo);
  std::memcpy(pTable, &m_streamInfo, sizeof(StreamInfoTable));
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::AddStream(LONG kind) {
  // Creating a stream makes a pin; two callers (or one and the connection's
  // probe) must not both find the kind missing and each add one. Creators
  // hold the filter lock, as the connection does around the probe; a
  // disconnection, which also holds it, then cannot leave a pin behind.
  CAutoLock lock(GetFilterLock());
  // This is a plain pointer without a share in the parser, so it may be used only while the lock
  // above is held.
  CBaseParser* pParser = Parser();
  if (pParser) pParser->AddPrivateStream(kind, 0, 0);
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) {
  if (pAc3 == nullptr || pLpcm == nullptr || pSubpicture == nullptr) return E_POINTER;
  std::shared_ptr<CBaseParser> parser = ParserForControl();
  if (parser) {
    parser->GetSelectedSubstreams(pAc3, pLpcm, pSubpicture);
  } else {
    *pAc3 = *pLpcm = *pSubpicture = 0;
  }
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::SetProgramChain(LONG index) {
  // The index is not checked and nothing is reloaded. An index outside the file shows up as
  // bRequestedFound FALSE after the next LoadStreamInfo.
  m_lProgramChain.store(index);
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::SetAudioFlag(LONG flag) {
  std::shared_ptr<CBaseParser> parser = ParserForControl();
  if (parser) parser->SetAudioFlag(static_cast<BYTE>(flag & 0xFF));
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetStreamInfoStatus(TIMESHIFT_STREAM_INFO_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  CAutoLock lock(&m_csStreamInfo);
  *pStatus = m_streamInfoStatus;
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::SetRecordingFinished() { return SetInputFinished(); }

LONGLONG CTimeshiftFilter::ProbeWindow() const { return CMpegPsParser::kProbeWindow; }

STDMETHODIMP CTimeshiftFilter::GetReaderStatus(TIMESHIFT_READER_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  *pStatus = TIMESHIFT_READER_STATUS{};
  CSplitterInputPin* pInput = GetInputPin();
  // Without a connected input the caller gets the zeroed status and S_OK, which reads as a reader
  // that is not running.
  if (pInput == nullptr || !pInput->IsConnected()) return S_OK;
  // All fields are filled from this one copy, not from separate queries while the reader moves on.
  const CShiftPullPin::Status status = pInput->ReaderStatus();
  pStatus->bRunning = status.bRunning;
  pStatus->bWaiting = status.bWaiting;
  pStatus->llPosition = status.llPosition;
  pStatus->llLength = status.llLength;
  pStatus->llHanded = status.llHanded;
  pStatus->cWaits = status.cWaits;
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetBufferWait(TIMESHIFT_BUFFER_WAIT* pWait) {
  if (pWait == nullptr) return E_POINTER;
  *pWait = TIMESHIFT_BUFFER_WAIT{};
  // The allocator sees every wait for one of its buffers: the reader's for
  // the next one and the wrap's for the first ones. The filter lock keeps
  // the input, and so its allocator, connected meanwhile.
  CAutoLock lock(GetFilterLock());
  CSplitterInputPin* pInput = GetInputPin();
  CSequentialAllocator* pAlloc = pInput != nullptr && pInput->IsConnected() ? GetInputAllocator() : nullptr;
  if (pAlloc) pAlloc->GetWaitStatus(&pWait->bWaiting, &pWait->cWaits);
  return S_OK;
}
