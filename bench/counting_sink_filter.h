// CCountingSinkFilter: a sink for benchmarks with one CCountingInputPin.
// It keeps nothing per sample, so the memory a benchmark measures is the
// graph's own.
#pragma once

#include "bench/counting_input_pin.h"
#include "platform/base/base_filter.h"

class CCountingSinkFilter : public CBaseFilter {
 public:
  explicit CCountingSinkFilter(HRESULT* phr);
  ~CCountingSinkFilter() override = default;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

  // Running to paused also tells the pin, which holds samples only while paused.
  STDMETHODIMP Pause() override;

  CCountingInputPin& Pin() { return m_pin; }

 private:
  CCritSec m_lock;          // the filter's state lock, also the pin's
  CCountingInputPin m_pin;  // the one input
};
