// CCaptureLog: the records a test filter keeps of what reached it (samples
// and notices, in arrival order), for the test thread to read and wait on.
// Waits are for a state (a number of samples or bytes, an end of stream),
// with a time limit only as the bound after which the test fails.
#pragma once

#include <vector>

#include "platform/base/am_event.h"
#include "platform/base/crit_sec.h"
#include "sample_interfaces.h"
#include "tests/windows/capture_record.h"

class CCaptureLog {
 public:
  // Any thread.
  void Record(CaptureRecord record);
  // The record of a sample: its bytes copied, its times and flags.
  static CaptureRecord OfSample(IMediaSample* pSample);

  // Everything recorded so far, in arrival order.
  std::vector<CaptureRecord> Records() const;
  // Samples recorded so far, and their bytes.
  LONG SampleCount() const;
  size_t ByteCount() const;
  // Forgets every record.
  void Clear();
  // TRUE once at least cSamples samples (or cb bytes, or an end of stream)
  // have been recorded; FALSE if that has not happened within dwTimeoutMs.
  bool WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) const;
  bool WaitForBytes(size_t cb, DWORD dwTimeoutMs) const;
  bool WaitForEndOfStream(DWORD dwTimeoutMs) const;

 private:

  mutable CCritSec m_lock;                 // guards the members below
  std::vector<CaptureRecord> m_records;    // what arrived
  LONG m_cSamples = 0;                     // sample records among them
  size_t m_cbBytes = 0;                    // their bytes
  bool m_bEndOfStream = false;             // an end of stream is among them
  mutable CAMEvent m_evRecorded;           // set at every record (automatic reset)
};
