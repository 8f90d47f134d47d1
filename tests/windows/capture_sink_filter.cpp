#include "tests/windows/capture_sink_filter.h"

#include "platform/base/auto_lock.h"

CCaptureSinkFilter::CCaptureSinkFilter(HRESULT* phr)
    : CBaseFilter(NAME("Capture sink"), nullptr, &m_lock, CLSID_QorCaptureSink, phr),
      m_pPin(new CCaptureInputPin(this, &m_lock, phr)) {}

CCaptureSinkFilter::~CCaptureSinkFilter() = default;

CBasePin* CCaptureSinkFilter::GetPin(int n) { return n == 0 ? m_pPin.get() : nullptr; }

void CCaptureSinkFilter::Record(CaptureRecord record) {
  {
    CAutoLock lock(&m_recordLock);
    if (record.kind == CaptureRecord::kSample) {
      m_cSamples++;
      m_cbBytes += record.data.size();
    }
    m_records.push_back(std::move(record));
  }
  m_evRecorded.Set();
}

std::vector<CaptureRecord> CCaptureSinkFilter::Records() const {
  CAutoLock lock(&m_recordLock);
  return m_records;
}

LONG CCaptureSinkFilter::SampleCount() const {
  CAutoLock lock(&m_recordLock);
  return m_cSamples;
}

size_t CCaptureSinkFilter::ByteCount() const {
  CAutoLock lock(&m_recordLock);
  return m_cbBytes;
}

void CCaptureSinkFilter::Clear() {
  CAutoLock lock(&m_recordLock);
  m_records.clear();
  m_cSamples = 0;
  m_cbBytes = 0;
}

template <class Done>
bool CCaptureSinkFilter::WaitFor(Done done, DWORD dwTimeoutMs) const {
  const DWORD start = GetTickCount();
  for (;;) {
    {
      CAutoLock lock(&m_recordLock);
      if (done()) return true;
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= dwTimeoutMs) return false;
    // Every record sets the event, so a wait ends as soon as the state may
    // have changed; a record between the check and the wait leaves it set.
    m_evRecorded.Wait(dwTimeoutMs - elapsed);
  }
}

bool CCaptureSinkFilter::WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) const {
  return WaitFor([&] { return m_cSamples >= cSamples; }, dwTimeoutMs);
}

bool CCaptureSinkFilter::WaitForBytes(size_t cb, DWORD dwTimeoutMs) const {
  return WaitFor([&] { return m_cbBytes >= cb; }, dwTimeoutMs);
}

HRESULT CCaptureSinkFilter::ConnectionType(CMediaType* pmt) const {
  if (!m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
  return pmt->Set(m_pPin->CurrentMediaType());
}
