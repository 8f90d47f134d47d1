// CFakeTimeshiftControl: a stand-in for the filter's control surface. It
// records every call the page makes, answers GetSubstreams and
// GetStreamInfo with what a test set, and names the page through
// ISpecifyPropertyPages as the filter does, so a property frame can be
// opened on it. It also answers ITimeshiftInfo with the streams a test says
// the filter has met.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

#include "com.h"
#include "ifo/stream_info_table.h"
#include "property_page_interfaces.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_info.h"

// One call the page made.
struct ControlCall {
  enum Method { kLoadStreamInfo, kSetSubstream, kGetStreamInfo, kAddStream, kGetSubstreams, kSetProgramChain, kSetAudioFlag };
  Method method;  // which method
  LONG arg1;  // kind, index or flag; 0 where the method has none
  LONG arg2;  // sub-stream id; 0 where the method has none

  bool operator==(const ControlCall& other) const {
    return method == other.method && arg1 == other.arg1 && arg2 == other.arg2;
  }
};

// Printed by failing expectations.
std::ostream& operator<<(std::ostream& os, const ControlCall& call);

class CFakeTimeshiftControl : public ITimeshiftControl, public ISpecifyPropertyPages, public ITimeshiftInfo {
 public:
  CFakeTimeshiftControl();

  // Lives on the test's stack: the count is only watched, never acted on.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }

  STDMETHODIMP LoadStreamInfo(const char* pszIfoPath) override;
  STDMETHODIMP SetSubstream(LONG kind, LONG substreamId) override;
  STDMETHODIMP GetStreamInfo(StreamInfoTable* pTable) override;
  STDMETHODIMP AddStream(LONG kind) override;
  STDMETHODIMP GetSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) override;
  STDMETHODIMP SetProgramChain(LONG index) override;
  STDMETHODIMP SetAudioFlag(LONG flag) override;

  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // ITimeshiftInfo: the streams AddMet listed; nothing else.
  STDMETHODIMP GetReaderStatus(TIMESHIFT_READER_STATUS* pStatus) override;
  STDMETHODIMP GetStreamInfoStatus(TIMESHIFT_STREAM_INFO_STATUS* pStatus) override;
  STDMETHODIMP GetStreams(LONG cMax, TIMESHIFT_STREAM* pStreams, LONG* pcStreams) override;
  STDMETHODIMP GetTimeSpan(TIMESHIFT_TIME_SPAN* pSpan) override;
  STDMETHODIMP IsDeliveryIdle(BOOL* pbIdle) override;
  STDMETHODIMP GetBufferWait(TIMESHIFT_BUFFER_WAIT* pWait) override;
  STDMETHODIMP GetSegments(LONG cMax, TIMESHIFT_SEGMENT* pSegments, LONG* pcSegments) override;
  STDMETHODIMP GetSeekStatus(TIMESHIFT_SEEK_STATUS* pStatus) override;

  IUnknown* Unknown() { return static_cast<ITimeshiftControl*>(this); }

  // The table GetStreamInfo copies out: a new filter's until a test adds
  // entries.
  void AddAudio(LONG kind, BYTE substreamId, const char* pszLabel);
  void AddSubpicture(BYTE substreamId, const char* pszLabel);
  // A private-stream-1 sub-stream the filter has met (GetStreams lists it).
  void AddMet(LONG kind, BYTE substreamId, LONG iPin = -1);
  // What GetSubstreams reports.
  void SetSelections(BYTE ac3, BYTE lpcm, BYTE subpicture);

  // The calls that change the filter (SetSubstream, AddStream), oldest
  // first; ClearCalls forgets every call.
  std::vector<ControlCall> Changes() const;
  const std::vector<ControlCall>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }

  StreamInfoTable m_table;                 // what GetStreamInfo copies out
  HRESULT m_hrGetStreamInfo = S_OK;        // GetStreamInfo's answer
  HRESULT m_hrGetSubstreams = S_OK;        // GetSubstreams' answer
  bool m_bWriteStreamInfo = true;          // GetStreamInfo copies the table
  bool m_bWriteSubstreams = true;          // GetSubstreams writes the selections
  bool m_bAnswerControl = true;            // QueryInterface hands out ITimeshiftControl
  bool m_bAnswerInfo = true;               // QueryInterface hands out ITimeshiftInfo
  std::vector<TIMESHIFT_STREAM> m_met;     // what GetStreams lists
  int m_cGetStreams = 0;                   // GetStreams calls (not among Calls())
  std::atomic<LONG> m_cRef{1};             // references; the test's own is the 1

 private:
  std::vector<ControlCall> m_calls;  // every call, oldest first
  BYTE m_ac3 = 0;                    // GetSubstreams' AC-3 answer
  BYTE m_lpcm = 0;                   // GetSubstreams' LPCM answer
  BYTE m_subpicture = 0;             // GetSubstreams' subpicture answer
};
