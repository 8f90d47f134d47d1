// CFileSinkFilter: the host's renderer for one output pin of the filter. One
// input pin (CFileSinkPin) that passes every sample to a CStreamWriter,
// which writes the pin's stream and index files, standard output, or only
// counts. The host creates it with `new`, holds it by reference count like
// any COM object, and reads the pin's state directly.
#pragma once

#include <memory>

#include "host/sinks/file_sink_pin.h"
#include "host/sinks/stream_writer.h"
#include "platform/base/base_filter.h"
#include "platform/base/crit_sec.h"

class CFileSinkFilter : public CBaseFilter {
 public:
  explicit CFileSinkFilter(HRESULT* phr);
  ~CFileSinkFilter() override;

  int GetPinCount() override { return m_pPin ? 1 : 0; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin.get() : nullptr; }

  CFileSinkPin* Pin() const { return m_pPin.get(); }
  CStreamWriter& Writer() { return m_writer; }
  const CStreamWriter& Writer() const { return m_writer; }

 private:
  CCritSec m_lock;                       // the filter's state lock, also the pin's
  CStreamWriter m_writer;                // where the samples go; outlives the pin
  std::unique_ptr<CFileSinkPin> m_pPin;  // the input; owned
};
