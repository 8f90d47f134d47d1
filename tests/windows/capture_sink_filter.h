// CCaptureSinkFilter: a renderer-like filter of the test, built on the base
// classes, that records everything its one input pin receives, for a test
// to compare with what the filter under test should deliver. Waits are for
// a state (a number of samples or bytes), with a time limit only as the
// bound after which the test fails.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/am_event.h"
#include "platform/base/base_filter.h"
#include "platform/base/media_type.h"
#include "tests/windows/capture_input_pin.h"
#include "tests/windows/capture_record.h"

// {6B0E3D62-52A5-4E0B-8C43-7A1F09D2B6C1}: the test's sink.
QOR_DEFINE_GUID(CLSID_QorCaptureSink, 0x6b0e3d62, 0x52a5, 0x4e0b, 0x8c, 0x43, 0x7a, 0x1f, 0x09, 0xd2, 0xb6, 0xc1);

class CCaptureSinkFilter : public CBaseFilter {
 public:
  explicit CCaptureSinkFilter(HRESULT* phr);
  ~CCaptureSinkFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Called by the pin.
  void Record(CaptureRecord record);

  // Everything recorded so far, in arrival order.
  std::vector<CaptureRecord> Records() const;
  // Samples recorded so far, and their bytes.
  LONG SampleCount() const;
  size_t ByteCount() const;
  // Forgets every record.
  void Clear();
  // TRUE once at least cSamples samples (or cb bytes) have been recorded;
  // FALSE if that has not happened within dwTimeoutMs.
  bool WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) const;
  bool WaitForBytes(size_t cb, DWORD dwTimeoutMs) const;
  // The type the input is connected with.
  HRESULT ConnectionType(CMediaType* pmt) const;

 private:
  // Waits until done() holds under the record lock.
  template <class Done>
  bool WaitFor(Done done, DWORD dwTimeoutMs) const;

  CCritSec m_lock;                            // the filter's state lock, also the pin's
  mutable CCritSec m_recordLock;              // guards the three members below
  std::vector<CaptureRecord> m_records;       // what arrived
  LONG m_cSamples = 0;                        // sample records among them
  size_t m_cbBytes = 0;                       // their bytes
  mutable CAMEvent m_evRecorded;              // set at every record (automatic reset)
  std::unique_ptr<CCaptureInputPin> m_pPin;   // the input; owned
};
