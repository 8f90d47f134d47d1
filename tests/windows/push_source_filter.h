// CPushSourceFilter: a source filter of the test with one output pin
// (CPushOutputPin) of a media type the test chooses. The test pushes the
// samples itself while the graph runs, so a downstream filter can be fed
// exactly the bytes, sample boundaries and times a case needs, without the
// filter under test in the graph.
#pragma once

#include <memory>

#include "platform/base/base_filter.h"
#include "tests/windows/push_output_pin.h"

// {9C4D7B3E-0F21-4C58-A6E2-3B71D5C0E8A4}: the test's push source.
QOR_DEFINE_GUID(CLSID_QorPushSource, 0x9c4d7b3e, 0x0f21, 0x4c58, 0xa6, 0xe2, 0x3b, 0x71, 0xd5, 0xc0, 0xe8, 0xa4);

class CPushSourceFilter : public CBaseFilter {
 public:
  CPushSourceFilter(const CMediaType& type, HRESULT* phr);
  ~CPushSourceFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  CPushOutputPin* Output() const { return m_pPin.get(); }

 private:
  CCritSec m_lock;                         // the filter's state lock, also the pin's
  std::unique_ptr<CPushOutputPin> m_pPin;  // the output; owned
};
