/*
 * Keeps an arrival-ordered list of records with running totals, all under one lock, so streaming
 * threads can add while a test thread reads or waits. Each addition signals an event, and the
 * waits pair that event with a condition on the totals.
 */
#include "tests/windows/capture_log.h"

#include "platform/base/auto_lock.h"
#include "tests/windows/wait_until.h"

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
  // Set after the lock is released, so a woken waiter does not run straight into a lock still held
  // here.
  m_evRecorded.Set();
}

CaptureRecord CCaptureLog::OfSample(IMediaSample* pSample) {
  CaptureRecord record;
  record.kind = CaptureRecord::kSample;
  record.hrTime = pSample->GetTime(&record.rtStart, &record.rtStop);
  // S_FALSE is a success code meaning no, so SUCCEEDED would not tell the two apart.
  record.bSyncPoint = pSample->IsSyncPoint() == S_OK;
  record.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  BYTE* pb = nullptr;
  const LONG cb = pSample->GetActualDataLength();
  // A sample without readable bytes keeps empty data but still counts as a sample once recorded.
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
  // The totals must be reset with the list, or later waits would count forgotten records.
  m_records.clear();
  m_cSamples = 0;
  m_cbBytes = 0;
  m_bEndOfStream = false;
}

bool CCaptureLog::WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) const {
  return WaitUntil(&m_lock, &m_evRecorded, [&] { return m_cSamples >= cSamples; }, dwTimeoutMs);
}

bool CCaptureLog::WaitForBytes(size_t cb, DWORD dwTimeoutMs) const {
  return WaitUntil(&m_lock, &m_evRecorded, [&] { return m_cbBytes >= cb; }, dwTimeoutMs);
}

bool CCaptureLog::WaitForEndOfStream(DWORD dwTimeoutMs) const {
  return WaitUntil(&m_lock, &m_evRecorded, [&] { return m_bEndOfStream; }, dwTimeoutMs);
}
