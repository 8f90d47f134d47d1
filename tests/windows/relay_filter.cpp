/*
 * Takes samples on the upstream pin's thread, records them and sends them on through the output
 * pin, either as the same objects or regrouped into audio frames. Relay chooses the path; each
 * answer to a sample or batch is handed to Note, which keeps the list and the running total that a
 * test reads or waits on. An answer other than S_OK goes back upstream, so the sender learns of a
 * refusal.
 */
#include "tests/windows/relay_filter.h"

#include "platform/base/auto_lock.h"
#include "tests/windows/wait_until.h"

CRelayFilter::CRelayFilter(Mode mode, HRESULT* phr)
    : CBaseFilter(NAME("Relay"), nullptr, &m_lock, CLSID_QorRelay, phr),
      m_mode(mode),
      m_pInput(new CRelayInputPin(this, &m_lock, phr)),
      m_pOutput(new CPushOutputPin(this, &m_lock, phr, CMediaType())) {}

CRelayFilter::~CRelayFilter() = default;

CBasePin* CRelayFilter::GetPin(int n) {
  if (n == 0) return m_pInput.get();
  return n == 1 ? m_pOutput.get() : nullptr;
}

std::vector<CRelayFilter::Answer> CRelayFilter::Answers() const {
  CAutoLock lock(&m_answerLock);
  return m_answers;
}

bool CRelayFilter::WaitForAnsweredSamples(LONG cSamples, DWORD dwTimeoutMs) const {
  return WaitUntil(&m_answerLock, &m_evAnswered, [&] { return m_cAnswered >= cSamples; }, dwTimeoutMs);
}

void CRelayFilter::Note(LONG cSamples, bool bMultiple, HRESULT hr) {
  {
    CAutoLock lock(&m_answerLock);
    m_answers.push_back(Answer{cSamples, bMultiple, hr});
    m_cAnswered += cSamples;
  }
  // Signalled after the lock is released, so a woken waiter does not block on it.
  m_evAnswered.Set();
}

HRESULT CRelayFilter::Relay(IMediaSample** ppSamples, LONG nSamples, bool bMultiple, LONG* pnProcessed) {
  for (LONG i = 0; i < nSamples; ++i) m_received.Record(CCaptureLog::OfSample(ppSamples[i]));
  if (m_mode == kPassThrough) {
    HRESULT hr = bMultiple ? m_pOutput->Forward(ppSamples, nSamples, pnProcessed) : m_pOutput->Deliver(ppSamples[0]);
    // Deliver reports no count, so the single sample is counted here, and only when it was
    // accepted.
    if (!bMultiple && hr == S_OK) *pnProcessed = 1;
    Note(nSamples, bMultiple, hr);
    return hr;
  }
  HRESULT hr = S_OK;
  // A sample counts as processed when every frame it completed was answered S_OK, or when it
  // completed none. The caller must zero *pnProcessed first, since it is only incremented here.
  for (LONG i = 0; i < nSamples && hr == S_OK; ++i) {
    BYTE* pb = nullptr;
    ppSamples[i]->GetPointer(&pb);
    REFERENCE_TIME rtStart = 0, rtStop = 0;
    const bool bTime = SUCCEEDED(ppSamples[i]->GetTime(&rtStart, &rtStop));
    m_framer.Add(pb, static_cast<size_t>(ppSamples[i]->GetActualDataLength()), bTime ? &rtStart : nullptr);
    hr = SendFrames();
    if (hr == S_OK) ++*pnProcessed;
  }
  return hr;
}

HRESULT CRelayFilter::SendFrames() {
  CMpegAudioFramer::Frame frame;
  while (m_framer.Next(&frame)) {
    PushedSample sample;
    sample.data = std::move(frame.data);
    sample.bTimeValid = frame.bTimeValid ? TRUE : FALSE;
    sample.rtStart = frame.rtStart;
    sample.rtStop = frame.rtStop;
    sample.bSyncPoint = TRUE;
    HRESULT hr = m_pOutput->Push(sample);
    Note(1, false, hr);
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

HRESULT CRelayFilter::OnEndFlush() {
  // The streaming thread is held while a flush ends; the frame it had
  // begun belongs to the flushed stream.
  m_framer.Reset();
  return m_pOutput->DeliverEndFlush();
}
