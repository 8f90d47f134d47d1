// CSinkRecorder: what a sink filter's input saw, in arrival order (samples
// with a copy of their bytes, end of stream, flushes, new segments), with
// waits for a number of samples (in all, or after the last end of flush),
// of sample bytes or for an end of stream. The waits count; they copy nothing. Safe for any threads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/sink_control.h"

class CSinkRecorder {
 public:
  // Records the entry; for a sample with bytes, cb bytes from pbData are
  // copied and the record's pbData points at the copy.
  void Add(const QOR_SINK_RECORD& record, const BYTE* pbData, LONG cb);
  LONG Count();
  LONG SampleCount();
  HRESULT Get(LONG iRecord, QOR_SINK_RECORD* pRecord);
  void Clear();
  // S_OK once at least cSamples samples are recorded;
  // VFW_E_TIMEOUT after the time-out (ms, or INFINITE).
  HRESULT WaitForSamples(LONG cSamples, DWORD dwTimeoutMs);
  // The same for the samples recorded after the last end of flush (since
  // the last Clear when no flush ended since).
  HRESULT WaitForSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs);
  // Of those, the samples that carry a time.
  HRESULT WaitForStampedSamplesAfterFlush(LONG cSamples, DWORD dwTimeoutMs);
  // Once the samples carry at least cbBytes bytes (actual lengths).
  HRESULT WaitForBytes(LONGLONG cbBytes, DWORD dwTimeoutMs);
  HRESULT WaitForEndOfStream(DWORD dwTimeoutMs);

 private:
  template <class Pred>
  HRESULT WaitUntil(DWORD dwTimeoutMs, Pred pred);

  std::mutex m_mutex;                                // guards everything below
  std::condition_variable m_cv;                      // a record was added
  std::vector<QOR_SINK_RECORD> m_records;            // in arrival order
  std::vector<std::unique_ptr<BYTE[]>> m_data;       // the copies the records point at
  LONG m_cSamples = 0;                               // sample records
  LONG m_cSamplesAfterFlush = 0;                     // sample records after the last end-of-flush record
  LONG m_cStampedAfterFlush = 0;                     // those among them with a time
  LONGLONG m_cbSamples = 0;                          // actual bytes of all sample records
  LONG m_cEndOfStream = 0;                           // end-of-stream records
};
