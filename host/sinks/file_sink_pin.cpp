/*
 * Takes each sample the connected pin delivers, holds it until it is due when a playback clock is
 * set, then hands it to the seek landing if there is one and otherwise to the stream writer.
 * Flushing and stopping release a waiting sample through a shared cancel flag, and the end of a
 * flush resets the state for the data that follows. That state is atomic, since Receive and the
 * control calls may run on different threads.
 */
#include "host/sinks/file_sink_pin.h"

#include "host/sinks/playback_clock.h"
#include "host/sinks/seek_landing.h"
#include "host/sinks/stream_writer.h"
#include "platform/base/auto_lock.h"

namespace {

// Counts a Receive call for as long as it runs.
class CReceiveScope {
 public:
  explicit CReceiveScope(std::atomic<LONG>* pCount) : m_pCount(pCount) { m_pCount->fetch_add(1); }
  ~CReceiveScope() { m_pCount->fetch_sub(1); }
  CReceiveScope(const CReceiveScope&) = delete;
  CReceiveScope& operator=(const CReceiveScope&) = delete;

 private:
  std::atomic<LONG>* const m_pCount;  // the pin's counter; borrowed
};

}  // namespace

CFileSinkPin::CFileSinkPin(CBaseFilter* pFilter, CCritSec* pLock, CStreamWriter* pWriter, HRESULT* phr)
    : CBaseInputPin(NAME("File sink input"), pFilter, pLock, phr, L"Input"), m_pWriter(pWriter) {}

HRESULT CFileSinkPin::SetAcceptedType(const AM_MEDIA_TYPE& mt) {
  CAutoLock lock(m_pLock);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  return m_mtAccepted.Set(mt);
}

// Only the major type and subtype are compared, so a type whose format block differs from the
// accepted one still connects.
HRESULT CFileSinkPin::CheckMediaType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (*pmt->Type() != *m_mtAccepted.Type() || *pmt->Subtype() != *m_mtAccepted.Subtype()) return S_FALSE;
  return S_OK;
}

HRESULT CFileSinkPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (pMediaType == nullptr) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0 || !m_mtAccepted.IsValid()) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(m_mtAccepted);
}

HRESULT CFileSinkPin::Active() {
  // Cleared before the base class activates the pin, or the cancel left by the last Inactive would
  // drop the new run's timed samples.
  m_bEnded.store(false);
  m_bCancelWait.store(false);
  return CBaseInputPin::Active();
}

HRESULT CFileSinkPin::Inactive() {
  // Raised before the wake, so a Receive woken from its wait finds the flag set.
  m_bCancelWait.store(true);
  if (m_pClock) m_pClock->WakeAll();
  return CBaseInputPin::Inactive();
}

STDMETHODIMP CFileSinkPin::Receive(IMediaSample* pSample) {
  // Declared first so that it is destroyed last: the count drops only after the sample has been
  // written or refused, on every return path.
  CReceiveScope scope(&m_cInReceive);
  m_cReceived.fetch_add(1);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  // Answers S_OK so that upstream keeps delivering while samples are discarded; EndFlush lifts
  // this.
  if (m_bDropUntilFlush.load()) return S_OK;
  BYTE* pData = nullptr;
  hr = pSample->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  const LONG cbData = pSample->GetActualDataLength();
  if (cbData < 0 || cbData > pSample->GetSize()) return E_UNEXPECTED;
  REFERENCE_TIME rtStart = 0, rtStop = 0;
  const HRESULT hrTime = pSample->GetTime(&rtStart, &rtStop);
  // VFW_S_NO_STOP_TIME still carries a valid start, so such a sample is timed but passed on
  // without a stop.
  const bool bHasStart = hrTime == S_OK || hrTime == VFW_S_NO_STOP_TIME;
  const bool bHasStop = hrTime == S_OK;
  // A flush or stop during the wait drops the sample, as a renderer does.
  if (m_pClock && bHasStart && !m_pClock->WaitUntilDue(rtStart, &m_bCancelWait)) return S_FALSE;
  if (bHasStart && m_bAwaitFirst.load()) {
    // The time is stored before the flag is cleared, so FirstTimeSinceFlush cannot see the flag
    // down and read an old time.
    m_rtFirst.store(rtStart);
    m_bAwaitFirst.store(false);
  }
  const bool bSync = pSample->IsSyncPoint() == S_OK;
  if (m_pLanding) return m_pLanding->Offer(m_iSlot, pData, cbData, bHasStart, rtStart, bHasStop, rtStop, bSync);
  return m_pWriter->Write(pData, cbData, bHasStart, rtStart, bHasStop, rtStop, bSync);
}

STDMETHODIMP CFileSinkPin::EndOfStream() {
  m_bEnded.store(true);
  return S_OK;
}

STDMETHODIMP CFileSinkPin::BeginFlush() {
  m_bCancelWait.store(true);
  if (m_pClock) m_pClock->WakeAll();
  return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CFileSinkPin::EndFlush() {
  HRESULT hr = CBaseInputPin::EndFlush();
  m_bCancelWait.store(false);
  if (m_pClock) m_pClock->FlushEnded();
  m_bEnded.store(false);
  m_bAwaitFirst.store(true);
  m_bDropUntilFlush.store(false);
  // Counted last, so whoever sees the new count also finds the flags above already reset.
  m_cFlushes.fetch_add(1);
  return hr;
}

bool CFileSinkPin::FirstTimeSinceFlush(REFERENCE_TIME* prt) const {
  if (m_bAwaitFirst.load()) return false;
  *prt = m_rtFirst.load();
  return true;
}
