#include "tests/windows/capture_log.h"

#include "platform/base/auto_lock.h"

void CCaptureLog::Record(CaptureRecord record) {
  {
    CAutoLock lock(&m_lock);
    if (record.kind == CaptureRecord::kSample) {
      m_cSamples++;
      m_cbBytes += record.data.size();
    }
    if (record.kind == CaptureRecord::kEndOfStream) m_bEndOfStream = true;
    m_records.push_back(std::move(record));
  }
  m_evRecorded.Set();
}

CaptureRecord CCaptureLog::OfSample(IMediaSample* pSample) {
  CaptureRecord record;
  record.kind = CaptureRecord::kSample;
  record.hrTime = pSample->GetTime(&record.rtStart, &record.rtStop);
  record.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  record.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  BYTE* pb = nullptr;
  const LONG cb = pSample->GetActualDataLength();
  if (SUCCEEDED(pSample->GetPointer(&pb)) && pb != nullptr && cb > 0) record.data.assign(pb, pb + cb);
  return record;
}

std::vector<CaptureRecord> CCaptureLog::Records() const {
  CAutoLock lock(&m_lock);
  return m_records;
}

LONG CCaptureLog::SampleCount() const {
  CAutoLock lock(&m_lock);
  return m_cSamples;
}

size_t CCaptureLog::ByteCount() const {
  CAutoLock lock(&m_lock);
  return m_cbBytes;
}

void CCaptureLog::Clear() {
  CAutoLock lock(&m_lock);
  m_records.clear();
  m_cSamples = 0;
  m_cbBytes = 0;
  m_bEndOfStream = false;
}

template <class Done>
bool CCaptureLog::WaitFor(Done done, DWORD dwTimeoutMs) const {
  const DWORD start = GetTickCount();
  for (;;) {
    {
      CAutoLock lock(&m_lock);
      if (done()) return true;
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= dwTimeoutMs) return false;
    // Every record sets the event, so a wait ends as soon as the state may
    // have changed; a record between the check and the wait leaves it set.
    m_evRecorded.Wait(dwTimeoutMs - elapsed);
  }
}

bool CCaptureLog::WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) const {
  return WaitFor([&] { return m_cSamples >= cSamples; }, dwTimeoutMs);
}

bool CCaptureLog::WaitForBytes(size_t cb, DWORD dwTimeoutMs) const {
  return WaitFor([&] { return m_cbBytes >= cb; }, dwTimeoutMs);
}

bool CCaptureLog::WaitForEndOfStream(DWORD dwTimeoutMs) const {
  return WaitFor([&] { return m_bEndOfStream; }, dwTimeoutMs);
}
