// CSplitterPullPin: the input pin's pull reader. Its worker thread feeds the
// filled buffers back into the pin as if an upstream filter had pushed them.
// The pin reports what it refuses; the reader's own failures (buffers,
// reads) reach the same report through OnError.
#pragma once

#include "splitter/shift_pull_pin.h"

class CSplitterInputPin;

class CSplitterPullPin : public CShiftPullPin {
 public:
  explicit CSplitterPullPin(CSplitterInputPin* pPin) : m_pPin(pPin) {}

  // S_OK, or S_FALSE for a sample the pin refused and reported.
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT EndOfInput() override;
  // A stopped filter's refusal is not an error worth reporting.
  void OnError(HRESULT hr) override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CSplitterInputPin* const m_pPin;  // the pin that contains this reader
};
