/*
 * Range-checks a host's new start before the base class gets the request, and hands the stored
 * start and stop to the filter. The position lock covers only reads of the stored positions, not
 * the calls into the filter.
 */
#include "splitter/splitter_seeking.h"

#include "platform/base/auto_lock.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_output_pin.h"

CSplitterSeeking::CSplitterSeeking(CSplitterOutputPin* pPin, HRESULT* phr)
    : COwnerHold<CSourceSeeking>(static_cast<IPin*>(pPin), "Seeking", nullptr, phr, &m_csSeeking), m_pPin(pPin) {
  m_rtDuration = pPin->Filter()->GetDuration();
  m_rtStop = m_rtDuration;
}

STDMETHODIMP CSplitterSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                            DWORD dwStopFlags) {
  // The mask drops modifier bits such as AM_SEEKING_SeekToKeyFrame, which would defeat the
  // comparisons below.
  const DWORD startBits = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  if ((startBits == AM_SEEKING_AbsolutePositioning || startBits == AM_SEEKING_RelativePositioning) && pCurrent) {
    REFERENCE_TIME rtStart = *pCurrent;
    if (startBits == AM_SEEKING_RelativePositioning) {
      CAutoLock lock(m_pLock);
      // The stored start lies in [0, kMaxStart], so only a step forward can
      // overflow the sum; it is checked before adding.
      if (*pCurrent > 0 && *pCurrent > kMaxStart - m_rtStart) return E_INVALIDARG;
      // From a stored start of kMaxStart - 10, a step of 10 passes and 11 is refused above; a step
      // below zero is caught next.
      rtStart = m_rtStart + *pCurrent;
    }
    if (rtStart < 0 || rtStart > kMaxStart) return E_INVALIDARG;
  }
  // The base gets the caller's own values, still relative if they came so; rtStart serves only the
  // check.
  return COwnerHold<CSourceSeeking>::SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}

STDMETHODIMP CSplitterSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  if (pLatest) {
    REFERENCE_TIME rtLast = 0;
    LONGLONG llAt = 0;
    LONGLONG llLength = 0;
    if (!m_pPin->Filter()->FindTimelineEnd(&rtLast, &llAt, &llLength) || rtLast < 0) rtLast = 0;
    *pLatest = rtLast;
  }
  return S_OK;
}

HRESULT CSplitterSeeking::ChangeStart() {
  REFERENCE_TIME rtStart = 0;
  REFERENCE_TIME rtStop = 0;
  {
    // One lock for both reads keeps start and stop a matching pair.
    CAutoLock lock(m_pLock);
    rtStart = m_rtStart;
    rtStop = m_rtStop;
  }
  if (rtStart < rtStop) m_pPin->Filter()->Reposition(m_pPin, rtStart, rtStop);
  return S_OK;
}
