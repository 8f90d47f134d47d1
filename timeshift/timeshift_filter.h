// CTimeshiftFilter: "Qor MPEG TimeShift", the filter the module registers.
// The pull-mode splitter with the MPEG-2 program-stream parser: byte-stream
// input of the program-stream kind only, and the control surface
// (ITimeshiftControl, and ISpecifyPropertyPages naming its property page).
#pragma once

#include <atomic>

#include "ifo/stream_info_table.h"
#include "platform/base/crit_sec.h"
#include "platform/base/unknown.h"
#include "property_page_interfaces.h"
#include "splitter/splitter_filter.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_info.h"
#include "timeshift/timeshift_recording.h"

class CTimeshiftFilter : public CSplitterFilter,
                         public ISpecifyPropertyPages,
                         public ITimeshiftControl,
                         public ITimeshiftInfo,
                         public ITimeshiftRecording {
 public:
  // The creation function of the module's class table.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  CTimeshiftFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
  ~CTimeshiftFilter() override = default;

  DECLARE_IUNKNOWN

  // CBaseFilter's interfaces, ITimeshiftControl, ITimeshiftInfo,
  // ITimeshiftRecording and ISpecifyPropertyPages.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  const AMOVIESETUP_FILTER* GetSetupData() override;

  // MEDIATYPE_Stream with the program-stream or a null subtype.
  HRESULT CheckInputType(const CMediaType* pmt) override;
  CBaseParser* CreateParser(CPinFactory* pFactory, const CMediaType* pmt) override;

  // ISpecifyPropertyPages: the one page, "TimeShift Property".
  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // ITimeshiftControl: each answers S_OK (E_POINTER for a null out pointer).
  STDMETHODIMP LoadStreamInfo(const char* pszIfoPath) override;
  STDMETHODIMP SetSubstream(LONG kind, LONG substreamId) override;
  STDMETHODIMP GetStreamInfo(StreamInfoTable* pTable) override;
  STDMETHODIMP AddStream(LONG kind) override;
  STDMETHODIMP GetSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) override;
  STDMETHODIMP SetProgramChain(LONG index) override;
  STDMETHODIMP SetAudioFlag(LONG flag) override;

  // ITimeshiftInfo
  STDMETHODIMP GetReaderStatus(TIMESHIFT_READER_STATUS* pStatus) override;
  STDMETHODIMP GetStreamInfoStatus(TIMESHIFT_STREAM_INFO_STATUS* pStatus) override;
  STDMETHODIMP GetStreams(LONG cMax, TIMESHIFT_STREAM* pStreams, LONG* pcStreams) override;
  STDMETHODIMP GetTimeSpan(TIMESHIFT_TIME_SPAN* pSpan) override;
  STDMETHODIMP IsDeliveryIdle(BOOL* pbIdle) override;
  STDMETHODIMP GetBufferWait(TIMESHIFT_BUFFER_WAIT* pWait) override;
  STDMETHODIMP GetSegments(LONG cMax, TIMESHIFT_SEGMENT* pSegments, LONG* pcSegments) override;
  STDMETHODIMP GetSeekStatus(TIMESHIFT_SEEK_STATUS* pStatus) override;

  // ITimeshiftRecording
  STDMETHODIMP SetRecordingFinished() override;

 protected:
  // The private streams the stream table lists, which the start of a
  // recording may not show yet: a subpicture stream, AC-3 (described as six
  // channels at 48 kHz until its packets say more) and LPCM.
  void AddKnownStreams(CBaseParser* pParser) override;
  // The parser's probe window (256 KiB).
  LONGLONG ProbeWindow() const override;
  // The video pin leads seeks: a decoder starts only at its sequence header.
  bool IsLeadingPin(const CSplitterOutputPin* pPin) const override;

 private:
  StreamInfoTable m_streamInfo;          // stream descriptions an IFO load filled in
  CCritSec m_csStreamInfo;               // guards m_streamInfo against concurrent loads and reads
  std::atomic<LONG> m_lProgramChain{0};  // IFO program chain the next load describes
  // What the last load found; guarded by m_csStreamInfo, with the table.
  TIMESHIFT_STREAM_INFO_STATUS m_streamInfoStatus{S_FALSE, 0, 0, FALSE, -1, TIMESHIFT_CHAIN_READ};
};
