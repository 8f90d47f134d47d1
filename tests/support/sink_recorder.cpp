/*
 * Keeps the list of records and running counters side by side, so that a wait compares a number
 * instead of searching the list. Add updates both under m_mutex and then wakes the waiters, which
 * check their counters again under the same mutex. Clear sets everything back to zero, so later
 * waits count from there.
 */
#include "tests/support/sink_recorder.h"

#include <chrono>
#include <cstring>
#include <new>

void CSinkRecorder::Add(const QOR_SINK_RECORD& record, const BYTE* pbData, LONG cb) {
  QOR_SINK_RECORD entry = record;
  entry.pbData = nullptr;
  std::unique_ptr<BYTE[]> copy;
  if (pbData && cb > 0) {
    // Copied before the mutex is taken, so a large sample does not hold up readers. If memory runs
    // out, the record is still added and counted, with a null pbData.
    copy.reset(new (std::nothrow) BYTE[static_cast<size_t>(cb)]);
    if (copy) {
      std::memcpy(copy.get(), pbData, static_cast<size_t>(cb));
      entry.pbData = copy.get();
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(entry);
    // Moving the pointer leaves the bytes where they are, so entry.pbData stays valid even when
    // m_data grows.
    if (copy) m_data.push_back(std::move(copy));
    if (entry.kind == QOR_SINK_SAMPLE) {
      ++m_cSamples;
      ++m_cSamplesAfterFlush;
      // A success code such as VFW_S_NO_STOP_TIME counts as stamped. Three samples, an end of
      // flush, then one stamped and one unstamped sample give 5 in all, 2 after the flush and 1
      // stamped.
      if (SUCCEEDED(entry.hrTime)) ++m_cStampedAfterFlush;
      if (entry.lActualLength > 0) m_cbSamples += entry.lActualLength;
    }
    if (entry.kind == QOR_SINK_END_FLUSH) {
      m_cSamplesAfterFlush = 0;
      m_cStampedAfterFlush = 0;
    }
    if (entry.kind == QOR_SINK_END_OF_STREAM) ++m_cEndOfStream;
  }
  m_cv.notify_all();
}

LONG CSinkRecorder::Count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<LONG>(m_records.size());
}

LONG CSinkRecorder::SampleCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cSamples;
}

// The pbData handed out points into the recorder's own copy and is valid until Clear or the
// recorder's end.
HRESULT CSinkRecorder::Get(LONG iRecord, QOR_SINK_RECORD* pRecord) {
  if (pRecord == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (iRecord < 0 || static_cast<size_t>(iRecord) >= m_records.size()) return E_INVALIDARG;
  *pRecord = m_records[static_cast<size_t>(iRecord)];
  return S_OK;
}

void CSinkRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.clear();
  m_data.clear();
  m_cSamples = 0;
  m_cSamplesAfterFlush = 0;
  m_cStampedAfterFlush = 0;
  m_cbSamples = 0;
  m_cEndOfStream = 0;
}

template <class Pred>
HRESULT CSinkRecorder::WaitUntil(DWORD dwTimeoutMs, Pred pred) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // INFINITE needs its own path: taken as milliseconds it would be a wait of about 49 days.
  if (dwTimeoutMs == INFINITE) {
    m_cv.wait(lock, pred);
    return S_OK;
  }
  return m_cv.wait_for(lock, std::chrono::milliseconds(dwTimeoutMs), pred) ? S_OK : VFW_E_TIMEOUT;
}

HRESULT CSinkRecorder::WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) {
  return WaitUntil(dwTimeoutMs, [&] { return m_cSamples >= cSamples; });
}

HRESULT CSinkRecorder::WaitForSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs) {
  return WaitUntil(dwTimeoutMs, [&] { return m_cSamplesAfterFlush >= cSamples; });
}

HRESULT CSinkRecorder::WaitForStampedSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs) {
  return WaitUntil(dwTimeoutMs, [&] { return m_cStampedAfterFlush >= cSamples; });
}

HRESULT CSinkRecorder::WaitForBytes(LONGLONG cbBytes, DWORD dwTimeoutMs) {
  return WaitUntil(dwTimeoutMs, [&] { return m_cbSamples >= cbBytes; });
}

HRESULT CSinkRecorder::WaitForEndOfStream(DWORD dwTimeoutMs) {
  // A flush does not reset this count, so an end of stream from before a seek satisfies the wait
  // unless Clear was called.
  return WaitUntil(dwTimeoutMs, [&] { return m_cEndOfStream > 0; });
}
