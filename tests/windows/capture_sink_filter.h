// CCaptureSinkFilter: a renderer-like filter of the test, built on the base
// classes, that records everything its one input pin receives, for a test
// to compare with what the filter under test should deliver.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/base_filter.h"
#include "platform/base/media_type.h"
#include "tests/windows/capture_input_pin.h"
#include "tests/windows/capture_log.h"

// {6B0E3D62-52A5-4E0B-8C43-7A1F09D2B6C1}: the test's sink.
QOR_DEFINE_GUID(CLSID_QorCaptureSink, 0x6b0e3d62, 0x52a5, 0x4e0b, 0x8c, 0x43, 0x7a, 0x1f, 0x09, 0xd2, 0xb6, 0xc1);

class CCaptureSinkFilter : public CBaseFilter {
 public:
  explicit CCaptureSinkFilter(HRESULT* phr);
  ~CCaptureSinkFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Called by the pin.
  void Record(CaptureRecord record) { m_log.Record(std::move(record)); }

  // What arrived, and the waits on it (CCaptureLog).
  const CCaptureLog& Log() const { return m_log; }
  std::vector<CaptureRecord> Records() const { return m_log.Records(); }
  LONG SampleCount() const { return m_log.SampleCount(); }
  size_t ByteCount() const { return m_log.ByteCount(); }
  void Clear() { m_log.Clear(); }
  bool WaitForSamples(LONG cSamples, DWORD dwTimeoutMs) const { return m_log.WaitForSamples(cSamples, dwTimeoutMs); }
  bool WaitForBytes(size_t cb, DWORD dwTimeoutMs) const { return m_log.WaitForBytes(cb, dwTimeoutMs); }
  // The type the input is connected with.
  HRESULT ConnectionType(CMediaType* pmt) const;

 private:
  CCritSec m_lock;                            // the filter's state lock, also the pin's
  CCaptureLog m_log;                          // what the pin received
  std::unique_ptr<CCaptureInputPin> m_pPin;   // the input; owned
};
