#include "splitter/splitter_seeking.h"

#include "platform/base/auto_lock.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_output_pin.h"

CSplitterSeeking::CSplitterSeeking(CSplitterOutputPin* pPin, HRESULT* phr)
    : COwnerHold<CSourceSeeking>(static_cast<IPin*>(pPin), "Seeking", nullptr, phr, &m_csSeeking), m_pPin(pPin) {
  m_rtDuration = pPin->Filter()->GetDuration();
  m_rtStop = m_rtDuration;
}

HRESULT CSplitterSeeking::ChangeStart() {
  REFERENCE_TIME rtStart = 0;
  REFERENCE_TIME rtStop = 0;
  {
    CAutoLock lock(m_pLock);
    rtStart = m_rtStart;
    rtStop = m_rtStop;
  }
  if (rtStart < rtStop) m_pPin->Filter()->Reposition(m_pPin, rtStart, rtStop);
  return S_OK;
}
