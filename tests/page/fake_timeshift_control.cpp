/*
 * Backs the page tests with scripted state: a test fills the stream table, the met streams, the
 * selections and the answer switches, then opens a frame whose page reads them back through COM.
 * Each ITimeshiftControl method appends to one call log, in the order called, and tests compare
 * that log or the subset Changes picks out. The ITimeshiftInfo getters stay out of the log; only
 * GetStreams is counted, separately. State should be set before the page activates, since that is
 * when it reads.
 */
#include "fake_timeshift_control.h"

#include <cstring>
#include <ostream>

#include "ifo/stream_kind.h"
#include "timeshift/timeshift_guids.h"

// The name array is indexed by the enum value, so its order must follow ControlCall::Method. The
// second argument prints in hex to match how sub-stream ids are written: 129 shows as 0x81. The
// stream is set back to decimal afterwards so later numbers are unaffected.
std::ostream& operator<<(std::ostream& os, const ControlCall& call) {
  static const char* const kNames[] = {"LoadStreamInfo", "SetSubstream",    "GetStreamInfo", "AddStream",
                                       "GetSubstreams",  "SetProgramChain", "SetAudioFlag"};
  return os << kNames[call.method] << "(" << call.arg1 << ", 0x" << std::hex << call.arg2 << std::dec << ")";
}

// AddAudio and AddSubpicture index the table by its own counts, so it has to be initialised before
// either runs.
CFakeTimeshiftControl::CFakeTimeshiftControl() { InitStreamInfoTable(&m_table); }

STDMETHODIMP CFakeTimeshiftControl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // IUnknown is answered whatever the switches say, so a frame can still be opened on a control
  // that refuses ITimeshiftControl. It uses the same cast as Unknown(), because the three bases
  // each carry their own IUnknown and COM identity needs one pointer.
  if (riid == IID_IUnknown) {
    *ppv = static_cast<ITimeshiftControl*>(this);
  } else if (riid == IID_ITimeshiftControl && m_bAnswerControl) {
    *ppv = static_cast<ITimeshiftControl*>(this);
  } else if (riid == IID_ITimeshiftInfo && m_bAnswerInfo) {
    *ppv = static_cast<ITimeshiftInfo*>(this);
  } else if (riid == IID_ISpecifyPropertyPages) {
    *ppv = static_cast<ISpecifyPropertyPages*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::LoadStreamInfo(const char*) {
  // The path is not recorded, so loads of different files compare equal.
  m_calls.push_back({ControlCall::kLoadStreamInfo, 0, 0});
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::SetSubstream(LONG kind, LONG substreamId) {
  m_calls.push_back({ControlCall::kSetSubstream, kind, substreamId});
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetStreamInfo(StreamInfoTable* pTable) {
  m_calls.push_back({ControlCall::kGetStreamInfo, 0, 0});
  // Writing and the returned result are independent: a test can pair a filled table with E_FAIL,
  // or S_OK with an untouched buffer.
  if (m_bWriteStreamInfo) std::memcpy(pTable, &m_table, sizeof(m_table));
  return m_hrGetStreamInfo;
}

STDMETHODIMP CFakeTimeshiftControl::AddStream(LONG kind) {
  m_calls.push_back({ControlCall::kAddStream, kind, 0});
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) {
  m_calls.push_back({ControlCall::kGetSubstreams, 0, 0});
  if (m_bWriteSubstreams) {
    *pAc3 = m_ac3;
    *pLpcm = m_lpcm;
    *pSubpicture = m_subpicture;
  }
  return m_hrGetSubstreams;
}

STDMETHODIMP CFakeTimeshiftControl::SetProgramChain(LONG index) {
  m_calls.push_back({ControlCall::kSetProgramChain, index, 0});
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::SetAudioFlag(LONG flag) {
  m_calls.push_back({ControlCall::kSetAudioFlag, flag, 0});
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetPages(CAUUID* pPages) {
  if (pPages == nullptr) return E_POINTER;
  pPages->cElems = 1;
  // The caller frees this array with CoTaskMemFree, as COM requires, so it cannot point at a
  // static GUID.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pPages->pElems == nullptr) return E_OUTOFMEMORY;
  pPages->pElems[0] = CLSID_TimeshiftPropertyPage;
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetReaderStatus(TIMESHIFT_READER_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  *pStatus = TIMESHIFT_READER_STATUS{};
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetStreamInfoStatus(TIMESHIFT_STREAM_INFO_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  *pStatus = TIMESHIFT_STREAM_INFO_STATUS{};
  // Zeroing alone would leave S_OK here, which reads as a successful load.
  pStatus->hrLoad = S_FALSE;
  pStatus->lDescribed = -1;
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetStreams(LONG cMax, TIMESHIFT_STREAM* pStreams, LONG* pcStreams) {
  // Counted before the pointer check, so rejected calls count too.
  ++m_cGetStreams;
  if (pcStreams == nullptr || (cMax > 0 && pStreams == nullptr)) return E_POINTER;
  const LONG count = static_cast<LONG>(m_met.size());
  // Copies at most cMax entries but reports the full total: with three met and cMax 2, two are
  // copied, the count is 3 and the result is S_FALSE. A cMax of 0 with a null array just asks for
  // the total.
  for (LONG i = 0; i < count && i < cMax; ++i) pStreams[i] = m_met[static_cast<size_t>(i)];
  *pcStreams = count;
  return count > cMax ? S_FALSE : S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetTimeSpan(TIMESHIFT_TIME_SPAN* pSpan) {
  if (pSpan == nullptr) return E_POINTER;
  *pSpan = TIMESHIFT_TIME_SPAN{};
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::IsDeliveryIdle(BOOL* pbIdle) {
  if (pbIdle == nullptr) return E_POINTER;
  *pbIdle = TRUE;
  return S_OK;
}

STDMETHODIMP CFakeTimeshiftControl::GetBufferWait(TIMESHIFT_BUFFER_WAIT* pWait) {
  if (pWait == nullptr) return E_POINTER;
  *pWait = TIMESHIFT_BUFFER_WAIT{};
  return S_OK;
}

// The page asks for no segments; a filter without input has none.
STDMETHODIMP CFakeTimeshiftControl::GetSegments(LONG cMax, TIMESHIFT_SEGMENT* pSegments, LONG* pcSegments) {
  if (pcSegments == nullptr || (cMax > 0 && pSegments == nullptr)) return E_POINTER;
  *pcSegments = 0;
  return S_OK;
}

// The page does not seek; a filter without input has seen no seek.
STDMETHODIMP CFakeTimeshiftControl::GetSeekStatus(TIMESHIFT_SEEK_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  *pStatus = TIMESHIFT_SEEK_STATUS{};
  pStatus->state = TIMESHIFT_SEEK_NONE;
  pStatus->llPosition = -1;
  return S_OK;
}

void CFakeTimeshiftControl::AddMet(LONG kind, BYTE substreamId, LONG iPin) {
  TIMESHIFT_STREAM s{};
  s.bStreamId = 0xBD;
  s.bSubstreamId = substreamId;
  s.bHasSubstream = 1;
  s.kind = kind;
  s.iPin = iPin;
  s.cProbePackets = 1;
  m_met.push_back(s);
}

void CFakeTimeshiftControl::AddAudio(LONG kind, BYTE substreamId, const char* pszLabel) {
  AudioStreamInfo& entry = m_table.audio[m_table.audioCount++];
  entry.streamId = 0xBD;
  entry.substreamId = substreamId;
  entry.kind = kind;
  // Stops one byte short of the array, leaving the last byte as table initialisation set it.
  std::strncpy(entry.label, pszLabel, sizeof(entry.label) - 1);
  // Other kinds, such as the 0 used for MPEG audio, raise neither flag.
  if (kind == KIND_AC3) m_table.hasAc3 = 1;
  if (kind == KIND_LPCM) m_table.hasLpcm = 1;
}

void CFakeTimeshiftControl::AddSubpicture(BYTE substreamId, const char* pszLabel) {
  SubpictureStreamInfo& entry = m_table.subpictures[m_table.subpictureCount++];
  entry.streamId = 0xBD;
  entry.substreamId = substreamId;
  std::strncpy(entry.label, pszLabel, sizeof(entry.label) - 1);
}

// Ids are not checked against the table, so a test can select one that no entry has.
void CFakeTimeshiftControl::SetSelections(BYTE ac3, BYTE lpcm, BYTE subpicture) {
  m_ac3 = ac3;
  m_lpcm = lpcm;
  m_subpicture = subpicture;
}

// Returns copies, so the result outlives ClearCalls.
std::vector<ControlCall> CFakeTimeshiftControl::Changes() const {
  std::vector<ControlCall> changes;
  for (const ControlCall& call : m_calls) {
    if (call.method == ControlCall::kSetSubstream || call.method == ControlCall::kAddStream) changes.push_back(call);
  }
  return changes;
}
