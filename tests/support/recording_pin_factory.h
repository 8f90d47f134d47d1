// CRecordingPinFactory: a pin factory that makes one recording sink per
// pin, in creation order, and can be told to fail.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parser/pin_factory.h"
#include "tests/support/recording_stream_sink.h"

namespace qor_test {

class CRecordingPinFactory : public CPinFactory {
 public:
  CRecordingPinFactory() = default;
  virtual ~CRecordingPinFactory() = default;

  HRESULT CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) override;

  // The next CreateOutputPin calls fail with this (S_OK: succeed).
  void SetFailure(HRESULT hr) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_hrFail = hr;
  }
  size_t PinCount() const;
  // The n-th pin's sink, in creation order.
  CRecordingStreamSink* Pin(size_t n) const;
  // The first pin with a name, or NULL.
  CRecordingStreamSink* Find(const std::wstring& name) const;
  std::vector<std::wstring> Names() const;

 private:
  mutable std::mutex m_lock;                                  // guards the pins
  std::vector<std::unique_ptr<CRecordingStreamSink>> m_pins;  // owned, in order
  HRESULT m_hrFail = S_OK;                                    // forced failure
};

}  // namespace qor_test
